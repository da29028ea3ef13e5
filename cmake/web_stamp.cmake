# Copies the page's loader (SOURCE) to OUTPUT with the size and SHA-256
# digest of the game (GAME) written in, at build time.
file(SIZE ${GAME} PAKUPAKU_GAME_BYTES)
file(SHA256 ${GAME} PAKUPAKU_GAME_SHA256)
configure_file(${SOURCE} ${OUTPUT} @ONLY)
