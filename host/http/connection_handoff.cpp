/*
 * Passes one-byte messages, and open sockets along with them, over a unix socket pair. OpenChannel
 * makes the pair; SendOnChannel writes a kind byte at one end, and ReceiveFromChannel at the other
 * turns it back into a ChannelPacket. Neither of these two waits, and no state is kept here beyond
 * what the kernel queues.
 */
#include "host/http/connection_handoff.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qiro::host {

Result<ChannelPair> OpenChannel() {
    int ends[2];
    // SOCK_SEQPACKET keeps packet boundaries, so one recvmsg takes exactly one kind byte and the
    // descriptor sent with it.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return Failure(std::string("cannot make a worker's channel: ") + std::strerror(errno));
    ChannelPair pair;
    pair.supervisorEnd = ends[0];
    pair.workerEnd = ends[1];
    return pair;
}

bool SendOnChannel(int channel, ChannelKind kind, int fd) {
    char byte = static_cast<char>(kind);
    iovec payload{&byte, 1};
    msghdr message{};
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Without a descriptor msg_control stays null, so the packet carries only its byte.
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    ssize_t sent;
    while ((sent = ::sendmsg(channel, &message, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return sent == 1;
}

ChannelPacket ReceiveFromChannel(int channel) {
    ChannelPacket packet;
    char byte = 0;
    iovec payload{&byte, 1};
    msghdr message{};
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    // MSG_CMSG_CLOEXEC marks a received descriptor as it arrives, leaving no moment in which a
    // fork and exec could inherit it.
    while ((got = ::recvmsg(channel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got < 0) {
        packet.outcome = errno == EAGAIN || errno == EWOULDBLOCK ? ChannelPacket::Outcome::kNothing
                                                                 : ChannelPacket::Outcome::kClosed;
        return packet;
    }
    // SendOnChannel puts one byte in each packet, so a length of zero means end of file.
    if (got == 0) {
        packet.outcome = ChannelPacket::Outcome::kClosed;
        return packet;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&packet.fd, CMSG_DATA(header), sizeof packet.fd);
    packet.outcome = ChannelPacket::Outcome::kPacket;
    packet.kind = static_cast<ChannelKind>(byte);
    if (packet.kind != ChannelKind::kConnection && packet.fd >= 0) {
        ::close(packet.fd);  // a socket attached where none belongs is not kept
        packet.fd = -1;
    }
    return packet;
}

}  // namespace qiro::host
