# Sourced by scripts/test and scripts/stress: the two sanitizer builds of the tests and what the
# tests are run with.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores="$(nproc)"
mapfile -t threaded_tests < <(grep -v -e '^#' -e '^[[:space:]]*$' "$root/tests/tsan/threaded-tests.txt")

# Qt is not TSan-instrumented: tests/tsan annotates what it can, and tsan.supp holds the reports
# from inside Qt and glibc only.
export TSAN_OPTIONS="suppressions=$root/tests/tsan/tsan.supp halt_on_error=1 second_deadlock_stack=1 history_size=4"

# configure_tests DIR SANITIZERS
configure_tests() {
    cmake -S "$root" -B "$root/$1" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_BUILD_TESTS=ON \
          -DVELMORA_WERROR=ON -DVELMORA_SANITIZE="$2"
}

# Debug with AddressSanitizer and UBSan: every test.
build_asan() {
    configure_tests build-test address,undefined && cmake --build "$root/build-test" -j "$cores"
}

# Debug with ThreadSanitizer: the threaded tests only.
build_tsan() {
    configure_tests build-tsan thread && cmake --build "$root/build-tsan" -j "$cores" --target "${threaded_tests[@]}"
}
