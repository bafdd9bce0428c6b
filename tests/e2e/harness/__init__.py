"""End-to-end harness: a private X display, Wine prefixes, the client under
test, the window driver and the skin geometry. Standard library only."""
