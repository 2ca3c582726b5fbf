# Shared by run.sh, test.sh and the scripts here: installs the Debian packages the project needs
# (only those that are missing), then configures and builds everything in build/; and the
# sanitizers' run-time options.

# Names that every supported Debian carries: libclang-rt-dev is the sanitizer and fuzzer runtime
# of the suite's default clang, whatever its LLVM version.
PACKAGES=(
    build-essential cmake pkg-config libssl-dev openssl
    googletest libgtest-dev
    qt6-base-dev qt6-translations-l10n libx11-dev
    fonts-ipafont-gothic
    xvfb xauth x11-apps imagemagick xdotool
    clang libclang-rt-dev
)

# True when the package is installed (also when it is held or marked for removal).
is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

install_missing_packages() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build_everything() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j"$(nproc)"
}

# For the sanitizer builds, run from the top of the tree: a UBSan report stops the program, and
# LSan leaves out the leaks listed in the suppressions file. Each caller sets its own ASAN_OPTIONS.
export_sanitizer_options() {
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
}
