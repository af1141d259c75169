// Anchor of the test support library while its fakes and fixtures are being written; it holds no code.
