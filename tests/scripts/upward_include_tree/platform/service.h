// A fixture for scripts/check-includes: a platform service, included from above.
