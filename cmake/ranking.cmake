# The ranking server, pakupaku-ranking: a layer above the game, built only
# for the native Linux build. It takes its HTTP server from libmicrohttpd
# (found through pkg-config), its JSON from nlohmann-json, its Unicode from
# libunistring, and its store from SQLite or, given a postgresql:// address,
# from PostgreSQL through libpq (found through pkg-config too). Its tests talk
# to it with cpp-httplib's client, which the server itself does not link.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PAKUPAKU_MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(PAKUPAKU_LIBPQ REQUIRED IMPORTED_TARGET libpq)
# The keys' digests come from OpenSSL's libcrypto, which libpq-dev brings.
pkg_check_modules(PAKUPAKU_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
# The kept answers are compressed with zlib (zlib1g-dev).
find_package(ZLIB REQUIRED)
# The operator's metrics: Debian's prometheus-cpp (prometheus-cpp-dev), its
# registry and its pull exposer.
find_package(prometheus-cpp CONFIG REQUIRED)
# libunistring (Debian's libunistring-dev) checks and normalizes names; it
# ships no pkg-config file.
find_path(PAKUPAKU_UNISTRING_INCLUDE unictype.h REQUIRED)
find_library(PAKUPAKU_UNISTRING_LIBRARY unistring REQUIRED)
add_library(pakupaku_unistring INTERFACE)
target_include_directories(pakupaku_unistring INTERFACE ${PAKUPAKU_UNISTRING_INCLUDE})
target_link_libraries(pakupaku_unistring INTERFACE ${PAKUPAKU_UNISTRING_LIBRARY})

# Text the server takes from the page's files at configure time, which runs
# again when they change: the first group of REGEX in FILE, into VARIABLE; the
# build stops, saying WHAT is missing, when it is not there.
function(pakupaku_take_from_page file regex variable what)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  file(READ ${PROJECT_SOURCE_DIR}/web/${file} text)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "web/${file} ${what}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The web page's own content policy, which the server sends with the page's
# files, read from the page.
pakupaku_take_from_page(index.html "http-equiv=\"Content-Security-Policy\" content=\"([^\"]+)\""
                        PAKUPAKU_PAGE_POLICY "declares no Content-Security-Policy")
configure_file(src/ranking/page_policy.h.in ${PAKUPAKU_GENERATED}/ranking/page_policy.h @ONLY)

# The description of the JSON API, one file in the sources, taken into the
# server as bytes (configuring again when it changes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${PROJECT_SOURCE_DIR}/src/ranking/openapi.json)
file(READ ${PROJECT_SOURCE_DIR}/src/ranking/openapi.json PAKUPAKU_OPENAPI_HEX HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," PAKUPAKU_OPENAPI_BYTES "${PAKUPAKU_OPENAPI_HEX}")
configure_file(src/ranking/openapi_bytes.h.in ${PAKUPAKU_GENERATED}/ranking/openapi_bytes.h @ONLY)

# The page's look, which the ranking's stylesheet starts with, and the font
# of the page's terminal, for the game screens and tables of the ranking.
pakupaku_take_from_page(look.css "(.+)" PAKUPAKU_LOOK_CSS "is empty")
pakupaku_take_from_page(terminal.js "export const kFontFamily = '([^']+)';" PAKUPAKU_CONSOLE_FONT
                        "names no kFontFamily")
configure_file(src/ranking/look.h.in ${PAKUPAKU_GENERATED}/ranking/look.h @ONLY)

# The server's limits as its manual page states them, read from the
# constants the code uses at configure time (which runs again when their
# headers change), so that a changed constant changes the page:
#   pakupaku_constant(HEADER NAME [BYTES])
# sets NAME to the number the constant NAME in src/HEADER holds, in its own
# unit (milliseconds for a std::chrono::milliseconds). A duration also sets
# NAME_seconds to its words ("1 second", "2.5 seconds"); BYTES sets NAME_size
# to its size in KiB or MiB when it is a whole number of them ("32 KiB").
# The value may be a product or sum of numbers and constants read before.
# The configure stops, naming the constant, when it finds no such number.
function(pakupaku_constant header name)
  set(path ${PROJECT_SOURCE_DIR}/src/${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  if(NOT text MATCHES "inline constexpr ([^\n=]*) ${name}(\\{([^}]+)\\}| = ([^;]+);)")
    message(FATAL_ERROR "src/${header} declares no constant ${name} for the manual page")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(expression "${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
  string(REPLACE "'" "" expression "${expression}")
  string(REGEX MATCHALL "k[A-Za-z0-9]+" others "${expression}")
  foreach(other IN LISTS others)
    if(NOT DEFINED ${other})
      message(FATAL_ERROR "${name} in src/${header} takes ${other}, which is not read before it")
    endif()
    string(REGEX REPLACE "${other}([^A-Za-z0-9]|$)" "${${other}}\\1" expression "${expression}")
  endforeach()
  if(NOT expression MATCHES "^[0-9 *+()-]+$")
    message(FATAL_ERROR "${name} in src/${header} is not a number the manual page can state: "
                        "${expression}")
  endif()
  math(EXPR value "${expression}")
  set(${name} ${value} PARENT_SCOPE)
  if(type MATCHES "chrono::(milli)?seconds")
    if(CMAKE_MATCH_1)
      math(EXPR whole "${value} / 1000")
      math(EXPR part "${value} % 1000")
      if(part)
        string(REGEX REPLACE "^.*(...)$" "\\1" part "00${part}")
        string(REGEX REPLACE "0+$" "" part "${part}")
        set(whole "${whole}.${part}")
      endif()
    else()
      set(whole ${value})
    endif()
    if(whole STREQUAL "1")
      set(${name}_seconds "1 second" PARENT_SCOPE)
    else()
      set(${name}_seconds "${whole} seconds" PARENT_SCOPE)
    endif()
  endif()
  if(ARGV2 STREQUAL "BYTES")
    math(EXPR kib "${value} % 1024")
    math(EXPR mib "${value} % (1024 * 1024)")
    if(mib EQUAL 0)
      math(EXPR size "${value} / (1024 * 1024)")
      set(${name}_size "${size} MiB" PARENT_SCOPE)
    elseif(kib EQUAL 0)
      math(EXPR size "${value} / 1024")
      set(${name}_size "${size} KiB" PARENT_SCOPE)
    else()
      set(${name}_size "${value} bytes" PARENT_SCOPE)
    endif()
  endif()
endfunction()

pakupaku_constant(game/replay.h kLargestRecord BYTES)
foreach(constant kServingThreads kAnsweringThreads kAnsweringQueue kBusyRetry kMostConnections
                 kRoomKept kConnectionsPerAddress kAddressPrefixBits kDescriptorsNeeded
                 kIdleLimit kHeadLimit kBodyLimit kWatchInterval kStopDeadline
                 kRequestsPerConnection kMostHeaders kEntryFieldsRoom)
  pakupaku_constant(ranking/connection_limits.h ${constant})
endforeach()
pakupaku_constant(ranking/connection_limits.h kConnectionMemory BYTES)
# The largest body: an entry holding the largest record in base64 (four
# characters for every three bytes or part of them), or as it is in a form,
# with room for the entry's other fields.
math(EXPR kLargestBody "(${kLargestRecord} + 2) / 3 * 4")
if(kLargestBody LESS kLargestRecord)
  set(kLargestBody ${kLargestRecord})
endif()
math(EXPR kLargestBody "${kLargestBody} + ${kEntryFieldsRoom}")
foreach(constant kReadDeadline kWriteDeadline kCheckDeadline)
  pakupaku_constant(ranking/deadline.h ${constant})
endforeach()
foreach(constant kProbeInterval kProbeOverdue kRetryAfterSeconds)
  pakupaku_constant(ranking/health.h ${constant})
endforeach()
foreach(constant kSubmissionReplays kSubmissionsWaiting kSubmissionReplayWait)
  pakupaku_constant(ranking/submission.h ${constant})
endforeach()
pakupaku_constant(ranking/game_pages.h kGamePagesBudget BYTES)
pakupaku_constant(ranking/kept_answers.h kKeptAnswersBudget BYTES)
foreach(constant kGenerationPoll kGenerationsStale kSeenCookieAge)
  pakupaku_constant(ranking/board_watch.h ${constant})
endforeach()
pakupaku_constant(ranking/game_pages.h kGamePageBytes BYTES)
foreach(constant kGameReplays kGameReplayWait kGamePagesWaiting)
  pakupaku_constant(ranking/game_pages.h ${constant})
endforeach()
pakupaku_constant(ranking/log_queue.h kLogQueueLines)
pakupaku_constant(ranking/connection_pool.h kConnectionWait)
pakupaku_constant(ranking/connection_pool.h kDefaultConnections)
pakupaku_constant(ranking/options.h kMostStoreConnections)
pakupaku_constant(ranking/sqlite_store.h kSpaceRegained BYTES)
pakupaku_constant(ranking/postgres_store.h kMostCancels)
pakupaku_constant(ranking/postgres_store.h kStatementTimeout)
# configure_file fills a name it does not know with nothing: every figure
# the manual page names must be one of those read above.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${PROJECT_SOURCE_DIR}/doc/pakupaku-ranking.6.in)
file(READ ${PROJECT_SOURCE_DIR}/doc/pakupaku-ranking.6.in page)
string(REGEX MATCHALL "@k[A-Za-z0-9_]*@" figures "${page}")
foreach(figure IN LISTS figures)
  string(REPLACE "@" "" figure "${figure}")
  if(NOT DEFINED ${figure})
    message(FATAL_ERROR "doc/pakupaku-ranking.6.in states ${figure}, which cmake/ranking.cmake "
                        "does not read from a constant")
  endif()
endforeach()

add_library(pakupaku_ranking STATIC
  src/ranking/answering.cc
  src/ranking/backup.cc
  src/ranking/base64.cc
  src/ranking/board_watch.cc
  src/ranking/calendar.cc
  src/ranking/connection_pool.cc
  src/ranking/connection_watch.cc
  src/ranking/cross_site.cc
  src/ranking/enter.cc
  src/ranking/entry_key.cc
  src/ranking/entry_text.cc
  src/ranking/framing.cc
  src/ranking/game_pages.cc
  src/ranking/health.cc
  src/ranking/html.cc
  src/ranking/http_server.cc
  src/ranking/json.cc
  src/ranking/kept_answers.cc
  src/ranking/kept_key.cc
  src/ranking/listener.cc
  src/ranking/listing_query.cc
  src/ranking/log.cc
  src/ranking/log_queue.cc
  src/ranking/metrics.cc
  src/ranking/names.cc
  src/ranking/negotiation.cc
  src/ranking/open_store.cc
  src/ranking/openapi.cc
  src/ranking/options.cc
  src/ranking/page_copy.cc
  src/ranking/postgres_store.cc
  src/ranking/rate_limit.cc
  src/ranking/reply.cc
  src/ranking/request.cc
  src/ranking/routes.cc
  src/ranking/screens.cc
  src/ranking/security_headers.cc
  src/ranking/service.cc
  src/ranking/site.cc
  src/ranking/sql_store.cc
  src/ranking/sqlite_store.cc
  src/ranking/submission.cc
  src/ranking/turns.cc
)
target_link_libraries(pakupaku_ranking PUBLIC pakupaku_game PkgConfig::PAKUPAKU_MICROHTTPD
                                              SQLite::SQLite3 PkgConfig::PAKUPAKU_LIBPQ
                                              PkgConfig::PAKUPAKU_LIBCRYPTO
                                              nlohmann_json::nlohmann_json
                                              pakupaku_unistring Threads::Threads
                                              prometheus-cpp::pull prometheus-cpp::core
                                              ZLIB::ZLIB)

add_executable(pakupaku-ranking src/ranking/main.cc)
target_link_libraries(pakupaku-ranking PRIVATE pakupaku_ranking)

if(BUILD_TESTING)
  # The units' own tests, and the whole server started as a child process on
  # a loopback port, talked to over HTTP (with cpp-httplib's client, as
  # Debian ships it: a header and a shared library) and over raw sockets.
  pkg_check_modules(PAKUPAKU_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(pakupaku_ranking_tests
    src/ranking/base64_test.cc
    src/ranking/board_watch_test.cc
    src/ranking/calendar_test.cc
    src/ranking/connection_pool_test.cc
    src/ranking/connection_watch_test.cc
    src/ranking/cross_site_test.cc
    src/ranking/enter_test.cc
    src/ranking/framing_test.cc
    src/ranking/game_pages_test.cc
    src/ranking/json_test.cc
    src/ranking/kept_answers_test.cc
    src/ranking/kept_key_test.cc
    src/ranking/listing_query_test.cc
    src/ranking/log_test.cc
    src/ranking/log_queue_test.cc
    src/ranking/metrics_test.cc
    src/ranking/site_test.cc
    src/ranking/names_test.cc
    src/ranking/negotiation_test.cc
    src/ranking/rate_limit_test.cc
    src/ranking/sql_store_test.cc
    src/ranking/store_test.cc
    src/ranking/store_ranks_test.cc
    src/ranking/options_test.cc
    src/ranking/turns_test.cc
    src/ranking/writer_queue_test.cc
    tests/expected_page.cc
    tests/support.cc
    tests/long_records.cc
    tests/ranking_server.cc
    tests/ranking_memory_test.cc
    tests/ranking_api_test.cc
    tests/ranking_server_test.cc
    tests/ranking_game_pages_test.cc
    tests/ranking_kept_answers_test.cc
    tests/ranking_backup_test.cc
    tests/ranking_health_test.cc
    tests/ranking_metrics_test.cc
    tests/ranking_proxy_test.cc
    tests/hostile_transport_test.cc
    tests/limits_documented_test.cc
    tests/raw_client.cc
    tests/crowded_connections_test.cc
    tests/ranking_stop_test.cc
    tests/site_and_origin_test.cc
    tests/slow_clients_test.cc
    tests/store_places.cc
    tests/store_stall_test.cc
    tests/table_lock.cc
    tests/waiting_answers_test.cc
  )
  target_link_libraries(pakupaku_ranking_tests PRIVATE pakupaku_ranking Iconv::Iconv
                                                       PkgConfig::PAKUPAKU_HTTPLIB
                                                       GTest::gtest GTest::gtest_main)
  target_include_directories(pakupaku_ranking_tests PRIVATE tests)
  target_compile_definitions(pakupaku_ranking_tests PRIVATE
    PAKUPAKU_RANKING_BINARY="$<TARGET_FILE:pakupaku-ranking>"
    PAKUPAKU_TEST_GAMES="${CMAKE_CURRENT_SOURCE_DIR}/tests/games"
    PAKUPAKU_POSTGRES_STATE="${CMAKE_CURRENT_BINARY_DIR}/postgres"
    PAKUPAKU_POSTGRES_CLUSTER="${CMAKE_CURRENT_SOURCE_DIR}/tests/postgres_cluster"
    PAKUPAKU_README="${PROJECT_SOURCE_DIR}/README.md"
    # The manual page as cmake/install.cmake configures it.
    PAKUPAKU_RANKING_MANUAL="${CMAKE_CURRENT_BINARY_DIR}/doc/pakupaku-ranking.6")
  add_dependencies(pakupaku_ranking_tests pakupaku-ranking)
  # The cases of the PostgreSQL store share one cluster, made in a temporary
  # folder before the first of them and removed after the last
  # (tests/postgres_cluster); each case makes a database of its own in it.
  gtest_discover_tests(pakupaku_ranking_tests DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED postgres_cluster)
  add_test(NAME postgres_cluster_start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/postgres_cluster
                                               start ${CMAKE_CURRENT_BINARY_DIR}/postgres)
  add_test(NAME postgres_cluster_stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/postgres_cluster
                                              stop ${CMAKE_CURRENT_BINARY_DIR}/postgres)
  set_tests_properties(postgres_cluster_start PROPERTIES FIXTURES_SETUP postgres_cluster
                                                         TIMEOUT 120)
  set_tests_properties(postgres_cluster_stop PROPERTIES FIXTURES_CLEANUP postgres_cluster)
  # A small load of mixed submissions and reads from 8 clients: two servers
  # on a database of their own in the shared cluster (skipped without one),
  # then one server on SQLite. Every acknowledged entry must be stored, once.
  # Its limits are generous: it counts, it does not time.
  add_test(NAME ranking_load
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bench/ranking_load.py
                   --build $<TARGET_FILE_DIR:pakupaku-ranking> --game $<TARGET_FILE:pakupaku>
                   --postgres-state ${CMAKE_CURRENT_BINARY_DIR}/postgres
                   --submissions 300 --reads 300 --clients 8 --timeout 60 --patience 120 --check)
  set_tests_properties(ranking_load PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED postgres_cluster)
  # The deployment the README shows, run: nginx with doc/nginx.conf over
  # HTTPS in front of two servers on a database of their own in the shared
  # cluster; the limit of entries per address held by the proxy for both
  # servers, the client's address appended to X-Forwarded-For, the browser's
  # Host passed on, a client answered behind a thousand silent and 64
  # trickling ones. Skipped (77) without nginx or PostgreSQL.
  add_test(NAME nginx_proxy
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/nginx_proxy_test.py
                   --build $<TARGET_FILE_DIR:pakupaku-ranking>
                   --postgres-state ${CMAKE_CURRENT_BINARY_DIR}/postgres)
  set_tests_properties(nginx_proxy PROPERTIES
                       TIMEOUT 180 FIXTURES_REQUIRED postgres_cluster SKIP_RETURN_CODE 77)
  # The same load through nginx with doc/nginx.conf over HTTPS (its rate of
  # entries lifted: the whole load comes from one address). Skipped (77)
  # without nginx.
  add_test(NAME ranking_load_proxy
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bench/ranking_load.py
                   --build $<TARGET_FILE_DIR:pakupaku-ranking> --game $<TARGET_FILE:pakupaku>
                   --postgres-state ${CMAKE_CURRENT_BINARY_DIR}/postgres --store postgres
                   --proxy --submissions 300 --reads 300 --clients 8 --timeout 60 --patience 120
                   --check)
  set_tests_properties(ranking_load_proxy PROPERTIES
                       TIMEOUT 180 FIXTURES_REQUIRED postgres_cluster SKIP_RETURN_CODE 77)
  # The same load with one server killed half-way, and with PostgreSQL
  # stopped half-way and started again, each on a cluster of its own, since
  # it is stopped (skipped without PostgreSQL).
  foreach(fault kill postgres)
    add_test(NAME ranking_load_${fault}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bench/ranking_load.py
                     --build $<TARGET_FILE_DIR:pakupaku-ranking> --game $<TARGET_FILE:pakupaku>
                     --store postgres
                     --fault ${fault} --outage 2 --submissions 300 --reads 300 --clients 8
                     --timeout 60 --patience 120 --check)
    set_tests_properties(ranking_load_${fault} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# The pages' read times through the Store, on both stores (bench/ranking_pages.cc,
# bench/README.md). Built only when asked for by name, and never installed.
option(PAKUPAKU_BENCH "Offer the ranking's page bench (ranking_pages) without the tests" OFF)
if(BUILD_TESTING OR PAKUPAKU_BENCH)
  add_executable(ranking_pages EXCLUDE_FROM_ALL bench/ranking_pages.cc tests/store_places.cc)
  target_link_libraries(ranking_pages PRIVATE pakupaku_ranking)
  target_include_directories(ranking_pages PRIVATE tests)
  target_compile_definitions(ranking_pages PRIVATE
    PAKUPAKU_POSTGRES_STATE="${CMAKE_CURRENT_BINARY_DIR}/postgres")
endif()
