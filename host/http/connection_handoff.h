// The channel between the supervisor and one worker: a unix socket pair of packets. The
// supervisor accepts every connection and hands it to the worker holding the fewest (its
// socket passed along), or asks a full worker to make room; the worker says when it is ready,
// when it cannot start, and when it takes no more connections. A packet is one byte of kind,
// and with kConnection one socket.
#pragma once

#include "host/result.h"

namespace qiro::host {

enum class ChannelKind : char {
    kConnection = 'c',  // supervisor to worker: a new connection, its socket attached
    kTaken = 't',       // worker to supervisor: the oldest connection handed over is in its hands
    kMakeRoom = 'm',    // supervisor to worker: every worker is full and a connection waits
    kReady = 'R',       // worker to supervisor: it answers
    kCannotStart = 'F', // worker to supervisor: it ends without serving
    kRetiring = 'q',    // worker to supervisor: it takes no more connections (its quota is reached)
};

struct ChannelPair {
    int supervisorEnd = -1;
    int workerEnd = -1;
};

// A new pair, both ends close-on-exec.
Result<ChannelPair> OpenChannel();

// Sends a packet of `kind` (with `fd` attached when it is not -1) without waiting. False when
// it could not be sent (errno says why: EAGAIN when the peer's queue is full).
bool SendOnChannel(int channel, ChannelKind kind, int fd = -1);

struct ChannelPacket {
    enum class Outcome { kPacket, kNothing, kClosed } outcome = Outcome::kNothing;
    ChannelKind kind = ChannelKind::kReady;
    int fd = -1;  // the socket of a kConnection packet, owned by the receiver
};

// Reads one packet without waiting: kNothing when none is there, kClosed when the peer has
// closed or shut down its end.
ChannelPacket ReceiveFromChannel(int channel);

}  // namespace qiro::host
