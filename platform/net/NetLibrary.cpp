// Keeps the net library non-empty until its first classes land.
