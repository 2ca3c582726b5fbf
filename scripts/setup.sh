# Shared by run.sh and test.sh: installs the Debian packages the project needs (only those that
# are missing), then configures and builds everything in build/.

PACKAGES=(
    build-essential cmake pkg-config
    googletest libgtest-dev
    qt6-base-dev qt6-translations-l10n libx11-dev
    fonts-ipafont-gothic
    xvfb xauth x11-apps imagemagick xdotool
    clang libclang-rt-14-dev
)

install_missing_packages() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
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
