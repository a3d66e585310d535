"""The parts of tools/migrate_from_gtest.py, one job each."""
