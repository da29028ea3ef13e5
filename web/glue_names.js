// Linked into the game's glue, which is minified with every name it owns
// shortened: the file system's members that the page calls by name keep
// their names here.
FS['readFile'] = FS.readFile;
