// The appliance's mount configuration ("/usr/qiro/etc/mount.conf").
#pragma once

// The privileges of one mount principal; a field is granted when its byte is not 0.
typedef struct _TAG_QIROMNT_PRIVILEGE {
    unsigned char vdEveryone;
    unsigned char rfEveryone;
} _TAG_QIROMNT_PRIVILEGE;

// A loaded copy of the mount configuration. Take its file lock (QLIBCFileLock) around use.
// Every operation returns a negative number on failure, with the error record set.
class Conf {
public:
    Conf();
    ~Conf();
    Conf(const Conf&) = delete;
    Conf& operator=(const Conf&) = delete;

    int init(const char* path);
    // `name` null: the privileges of everyone.
    int getPrivilege(const char* name, _TAG_QIROMNT_PRIVILEGE* privilege) const;
    // `name` "everyone": sets the privileges of everyone in the loaded copy.
    int setPrivilege(const char* name, _TAG_QIROMNT_PRIVILEGE privilege);
    // Writes the whole loaded copy to `path`, atomically.
    int dumpToFile(const char* path);

private:
    struct Data;
    Data* data_;
};
