#!/usr/bin/env bash
# Installs, builds and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."

# Headless Chromium prints the survey report to PDF and opens the live page; it needs none of its
# recommended packages.
if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends chromium
fi

# Beside the build: what the tests read PDFs, workbooks and packages with, the MQTT broker and
# client, a Prometheus text parser, systemd-analyze for the service's unit, pgrep to signal the
# service's command run by hand, openssl for the broker's and the page's test certificates, man to
# check the manual pages, logrotate to rotate the running log, the Prometheus server (with promtool)
# and InfluxDB 1.x that the dashboard, the alert rules and the InfluxDB output are tested against
# (each test runs its own on loopback), and python3-websocket to drive Chromium on the live page,
# whose charts come from libjs-dygraphs.
scripts/setup.sh poppler-utils unzip fonts-dejavu-core desktop-file-utils appstream dpkg-dev file \
    mosquitto mosquitto-clients python3-prometheus-client systemd procps openssl man-db logrotate \
    prometheus influxdb python3-websocket libjs-dygraphs

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir build --output-on-failure --timeout 300
scripts/test-sanitizers.sh
