# Sourced by scripts/test and scripts/stress: the two sanitizer builds of the tests and what the
# tests are run with.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores="$(nproc)"
mapfile -t threaded_tests < <(grep -v -e '^#' -e '^[[:space:]]*$' "$root/tests/tsan/threaded-tests.txt")

# Qt is not TSan-instrumented: tests/tsan annotates what it can, and tsan.supp holds the reports
# from inside Qt and glibc only.
export TSAN_OPTIONS="suppressions=$root/tests/tsan/tsan.supp halt_on_error=1 second_deadlock_stack=1 history_size=4"

# The builds are CMakePresets.json's "asan" (build-test) and "tsan" (build-tsan); CMake reads
# presets from the current folder, hence the subshells.

# Debug with AddressSanitizer and UBSan: every test.
build_asan() {
    (cd "$root" && cmake --preset asan && cmake --build --preset asan -j "$cores")
}

# Debug with ThreadSanitizer: the threaded tests only.
build_tsan() {
    (cd "$root" && cmake --preset tsan && cmake --build --preset tsan -j "$cores" --target "${threaded_tests[@]}")
}
