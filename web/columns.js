// The console's width: the game lays its screens out for 80 columns, so the
// terminal has that many, the line discipline wraps typed lines there, and
// the layout scales the font until they all fit.
export const kColumns = 80;
