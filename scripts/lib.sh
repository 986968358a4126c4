# Shared by the scripts in this folder: the Debian packages each one needs and a helper that
# installs the missing ones. Sourced, not run.

KESTRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages every build needs.
# libxss-dev: the headers of the X11 screen-saver extension, which tells the idle time (its library
# is loaded at run time).
# libqt6svg6: Qt's SVG image plugins, through which the program's own pictures (SVG resources) load.
# libcurl4-openssl-dev: libcurl, the HTTP client under the fetches (its OpenSSL build); libbrotli-dev
# and libzstd-dev: the decoders of br and zstd bodies.
KESTRO_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libpugixml-dev zlib1g-dev libx11-dev libxss-dev libqt6svg6 libcurl4-openssl-dev libbrotli-dev libzstd-dev)

# Installs the given Debian packages when they are missing. As root it runs apt-get; as anyone
# else it prints the apt-get line to run and stops the calling script.
kestro_require_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Kestro needs these packages. Install them, then run this script again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

kestro_jobs() {
    nproc 2>/dev/null || echo 2
}
