// How long, how many and how large: the limits that keep a slow, silent or
// hostile client from holding up the others or growing the server. Every
// connection waits in one of a few event loops, so a silent one costs a
// little memory and no thread; its memory is bounded, and so are the
// connections at once, so the server's memory is bounded too. The manual
// page and the README state the same figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "game/replay.h"
#include "ranking/base64.h"

namespace pakupaku::ranking {

// Threads that read and write the connections, each running an event loop
// over its share of them. They never wait for an answer: the answering
// threads make it, while its connection rests.
inline constexpr unsigned kServingThreads = 16;

// Threads that make the answers. A request waiting for the database or for
// a replay holds one; the store's own connections and the replays at once
// are bounded apart, so more threads than those only queue sooner for them.
inline constexpr unsigned kAnsweringThreads = 64;

// Connections open at once; the kernel's backlog holds further ones until
// one ends.
inline constexpr unsigned kMostConnections = 512;

// How long a connection may wait before its first request, between two
// requests, or without a byte while a request arrives or an answer leaves,
// before it is closed. The library counts one quiet time for all three.
inline constexpr std::chrono::seconds kIdleLimit{5};
inline constexpr std::chrono::seconds kStallLimit = kIdleLimit;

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
