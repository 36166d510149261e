// The appliance's user and group database (its users are not users of the host system).
#pragma once

extern "C" {

// A user record made for the caller; free it with QIROUserFree.
typedef struct QIRO_USER {
    unsigned int uid;  // identifies the user to QLIBUserRealNameGet
    unsigned int gid;
    char* name;
} QIRO_USER;

// 0 or more: *user designates a new record. Negative: no such user, or a failure.
int QIROUserGetByUID(unsigned int uid, QIRO_USER** user);
// Writes the user's account name, NUL-terminated within `size` bytes. Negative on failure.
int QLIBUserRealNameGet(unsigned int uid, char* buffer, int size);
void QIROUserFree(QIRO_USER* user);

// 1 when `user` is a member of the administrators group; 0 when not; negative on failure.
int QLIBGroupIsAdminGroupMem(const char* user, int flags);

}
