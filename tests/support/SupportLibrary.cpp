// Keeps the test-support library non-empty until its first helpers land.
