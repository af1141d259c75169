// Anchor of the net library while its first classes are being written; it holds no code.
