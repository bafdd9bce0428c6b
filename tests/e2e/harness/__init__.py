"""End-to-end harness: a private X display, Wine prefixes, the client under
test, the window driver, the skin geometry, the phases a test starts from,
and the DevTools client the benchmarks use too. Standard library only; the
phases (phases.py) fail a test through pytest."""
