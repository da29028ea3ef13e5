# Copies the page's loader (SOURCE) to OUTPUT with the size and SHA-256
# digest of the game (GAME) written in, "SIZE DIGEST", at build time.
file(SIZE ${GAME} size)
file(SHA256 ${GAME} digest)
set(PAKUPAKU_GAME_STAMP "${size} ${digest}")
configure_file(${SOURCE} ${OUTPUT} @ONLY)
