# Made by scripts/measure-test-load.py.
set(mvi_suite_slots)
set(mvi_tests)
