// How long, how many and how large: the limits that keep a slow, silent or
// hostile client from holding up the others or growing the server. Every
// connection waits in one of a few event loops, so a silent one costs a
// little memory and no thread; its memory is bounded, and so are the
// connections at once, so the server's memory is bounded too. The manual
// page takes its figures from these constants when it is configured
// (cmake/ranking.cmake), and tests/limits_documented_test.cc holds the
// README's table of limits to them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "game/replay.h"
#include "ranking/base64.h"

namespace pakupaku::ranking {

// Threads that read and write the connections, each running an event loop
// over its share of them. They never wait for an answer: the answering
// threads make it, while its connection rests. A quick answer costs a
// network thread some microseconds, so two keep two cores busy with tens of
// thousands of requests a second; with few threads each wakes for many
// requests at once, where more threads than cores each wake for one or two
// and the server spends more on switching between them than on the
// requests.
inline constexpr unsigned kServingThreads = 2;

// Threads that make the answers. A request waiting for the database or for
// a replay holds one; the store's own connections and the replays at once
// are bounded apart, so more threads than those only queue sooner for them.
inline constexpr unsigned kAnsweringThreads = 64;

// Requests waiting for an answering thread; one more is refused with 503
// and Retry-After, so a burst of slow requests makes a short wait, never an
// endless one.
inline constexpr std::size_t kAnsweringQueue = 256;

// How long a request refused because the server is busy is told to wait
// before it asks again (its answer's Retry-After): the answering queue full,
// or no turn at replaying a record or a game (turns.h) within its wait.
inline constexpr std::chrono::seconds kBusyRetry{5};

// Connections open at once, at most (the library's limit; the kernel's
// backlog holds further ones until one ends).
inline constexpr unsigned kMostConnections = 512;

// Room kept below kMostConnections: a connection that would leave less is
// still taken, and the connection whose request has made the least progress
// is closed for it (connection_watch.h), so a new client never waits in the
// kernel's backlog behind clients that send nothing or drip, while those
// closed are on their way out.
inline constexpr unsigned kRoomKept = 32;

// Connections one client address may hold at once; one more is answered 503
// and closed. An IPv6 address is counted by its first kAddressPrefixBits
// bits, the part a single host is given.
inline constexpr unsigned kConnectionsPerAddress = 64;
inline constexpr unsigned kAddressPrefixBits = 64;

// Descriptors the server may need beside one socket for each connection:
// a file being sent for each, the store's connections, the log, the
// metrics. The server raises its own soft limit to this, up to the hard
// limit.
inline constexpr unsigned kDescriptorsNeeded = 2 * kMostConnections + 256;

// How long a connection may wait before its first request, between two
// requests, or without a byte while a request arrives or an answer leaves,
// before it is closed. The library counts one quiet time for all three.
inline constexpr std::chrono::seconds kIdleLimit{5};
inline constexpr std::chrono::seconds kStallLimit = kIdleLimit;

// A request's line and headers must have arrived whole within this time of
// the connection's opening or of the end of its previous answer, however
// the bytes are spaced; past it the connection is answered 408 and closed.
// (The wait before the first byte counts too: the library says nothing of
// it, and kIdleLimit bounds it anyway.)
inline constexpr std::chrono::seconds kHeadLimit{10};

// A request's body must have arrived whole within this time of its
// headers: the largest body at about 6 KiB a second. Past it, 408 and the
// connection is closed.
inline constexpr std::chrono::seconds kBodyLimit{15};

// How often the connections are looked over for those past their limits.
inline constexpr std::chrono::milliseconds kWatchInterval{250};

// On SIGTERM or SIGINT the server stops taking connections at once and has
// this long to answer the requests it holds and let the answers leave; it
// then closes what is left and exits. Below systemd's stop timeout (the
// unit keeps the default of 90 seconds).
inline constexpr std::chrono::seconds kStopDeadline{20};

// Requests served on one connection before it is closed.
inline constexpr std::size_t kRequestsPerConnection = 100;

// The memory a connection reads its request line and headers into and
// writes an answer's headers from; a header block that does not fit is
// refused with 431.
inline constexpr std::size_t kConnectionMemory = 32 * 1024;

// The most header lines a request may carry (431 beyond).
inline constexpr std::size_t kMostHeaders = 64;

// Room in an entry's body beside the record: the name (16 characters, each
// at most 12 bytes as a JSON escape), the field names, and a form's
// boundaries and part headers (a file's name among them).
inline constexpr std::size_t kEntryFieldsRoom = 4 * 1024;

// The largest request body taken: an entry holding the largest record a
// replay takes, as a JSON body (the record in base64) or as a form (the
// record as it is).
inline constexpr std::size_t kLargestBody =
    std::max(base64Length(static_cast<std::size_t>(kLargestRecord)),
             static_cast<std::size_t>(kLargestRecord)) +
    kEntryFieldsRoom;

}  // namespace pakupaku::ranking
