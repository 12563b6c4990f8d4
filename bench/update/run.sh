#!/bin/bash
# Benchmark of the updater against the reference tools, on a 256 MiB file:
#  - verification: update_bench verify (bytes in memory, as the download and the hand-off have
#    them) against `minisign -V` on the same file; throughput ratio = minisign time / our time
#    (target >= 0.95); the whole process, file reading included, is printed as well;
#  - download from a loopback HTTPS server: update_bench download (download + verification)
#    against `curl -o /dev/null`; wall-time ratio = our time / curl time (target <= 1.15), the
#    transfer alone, and our peak resident memory (target <= file size + 32 MiB); beside it the
#    ratio against `curl -o FILE`, which keeps the bytes as the download must, and the fixed cost
#    of one download (a signed 432-byte file) for both programs;
#  - a false length: a server that announces the largest update accepted (512 MiB) and sends 432
#    bytes; our peak resident memory until the download fails (target <= 32 MiB: the length buys
#    no memory that the data does not).
# The hashing alone (the verification's pass over the bytes in memory) is printed beside the
# transfer's rate: the download hashes on a second thread while the data arrives, so the hashing
# must keep up with the transfer or it becomes the bottleneck.
# Each figure is the median of RUNS runs (default 5). PIN, when set, prefixes every measured
# command, for example PIN="taskset -c 8-11" to keep both sides on the same cores while other
# work runs on the machine. Usage: bench/update/run.sh [OUTPUT_DIR]
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build-bench-update}
runs=${RUNS:-5}
pin=${PIN:-}
size_mib=256

# The updater's sources are compiled straight into the benchmark program, optimized as a release
# build would be, so that the figures do not depend on the state of a build folder.
bench="$build/update_bench"
mkdir -p "$build"
g++ -std=c++23 -O2 -DNDEBUG -I"$repo" "$repo/bench/update/update_bench.cpp" \
  "$repo"/lib/semver/*.cpp "$repo"/lib/rfc3339/*.cpp "$repo"/lib/minisign/*.cpp "$repo"/lib/byte_buffer/*.cpp "$repo"/lib/bounded_json/*.cpp "$repo"/lib/urlpattern/*.cpp "$repo"/lib/utf8/*.cpp "$repo"/update/*.cpp "$repo"/update/install/installer.cpp \
  "$repo"/platform/core/http_client.cpp "$repo"/platform/linux/soup_http_client.cpp \
  -o "$bench" $(pkg-config --cflags --libs libsodium libsoup-3.0)

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/www/update.bin"
head -c 432 /dev/urandom > "$work/www/small.bin"
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/www/update.bin" -x "$work/update.bin.minisig" -t "version:1.0.0" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/www/small.bin" -x "$work/small.bin.minisig" -t "version:1.0.0" >/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost -keyout "$work/cert.key" -out "$work/cert.pem" 2>/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1; }

# Warm the page cache so that both sides read the file from memory.
cat "$work/www/update.bin" > /dev/null

for _ in $(seq "$runs"); do
  wall $pin minisign -V -q -p "$work/key.pub" -m "$work/www/update.bin" -x "$work/update.bin.minisig" | cut -d' ' -f1 >> "$work/minisign.times"
  /usr/bin/time -f "%e" -o "$work/time.last" \
    $pin "$bench" verify "$work/www/update.bin" "$work/update.bin.minisig" "$work/key.pub" >> "$work/verify.out"
  cat "$work/time.last" >> "$work/verify.times"
done
minisign_s=$(median < "$work/minisign.times")
verify_process_s=$(median < "$work/verify.times")
verify_s=$(sed -n 's/.*verify_s=\([0-9.]*\).*/\1/p' "$work/verify.out" | median)
echo "verification of ${size_mib} MiB: minisign -V ${minisign_s} s (whole process);" \
  "velka ${verify_s} s on the bytes in memory, as the download and the hand-off verify," \
  "throughput ratio $(awk -v a="$minisign_s" -v b="$verify_s" 'BEGIN { printf "%.3f", a / b }') (target >= 0.95)"
echo "verification with the file read into memory first: ${verify_process_s} s (whole process)," \
  "ratio $(awk -v a="$minisign_s" -v b="$verify_process_s" 'BEGIN { printf "%.3f", a / b }')"

/usr/bin/python3 "$repo/tests/fixtures/update/server.py" --cert "$work/cert.pem" --key "$work/cert.key" \
  --root "$work/www" --log "$work/server.log" > "$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
url="https://localhost:$(head -n 1 "$work/port")/update.bin"

small_url="https://localhost:$(head -n 1 "$work/port")/small.bin"
for _ in $(seq "$runs"); do
  wall $pin curl -s -o /dev/null --cacert "$work/cert.pem" "$url" | cut -d' ' -f1 >> "$work/curl.times"
  wall $pin curl -s -o "$work/curl.file" --cacert "$work/cert.pem" "$url" | cut -d' ' -f1 >> "$work/curl_file.times"
  rm -f "$work/curl.file"
  wall $pin curl -s -o /dev/null --cacert "$work/cert.pem" "$small_url" | cut -d' ' -f1 >> "$work/curl_small.times"
  wall $pin "$bench" download "$small_url" "$work/small.bin.minisig" "$work/key.pub" "$work/cert.pem" | cut -d' ' -f1 >> "$work/download_small.times"
  /usr/bin/time -f "%e %M" -o "$work/time.last" \
    $pin "$bench" download "$url" "$work/update.bin.minisig" "$work/key.pub" "$work/cert.pem" >> "$work/download.out"
  cat "$work/time.last" >> "$work/download.runs"
done
curl_s=$(median < "$work/curl.times")
download_s=$(cut -d' ' -f1 "$work/download.runs" | median)
transfer_s=$(sed -n 's/.*transfer_s=\([0-9.]*\).*/\1/p' "$work/download.out" | median)
peak_kib=$(cut -d' ' -f2 "$work/download.runs" | sort -g | tail -n 1)
limit_kib=$(((size_mib + 32) * 1024))
echo "download of ${size_mib} MiB: curl ${curl_s} s, velka ${download_s} s (whole process, verification included)," \
  "wall-time ratio $(awk -v a="$download_s" -v b="$curl_s" 'BEGIN { printf "%.3f", a / b }') (target <= 1.15)"
curl_file_s=$(median < "$work/curl_file.times")
echo "against curl -o FILE (the bytes kept): curl ${curl_file_s} s," \
  "wall-time ratio $(awk -v a="$download_s" -v b="$curl_file_s" 'BEGIN { printf "%.3f", a / b }')"
echo "fixed cost of one download (432 bytes): curl $(median < "$work/curl_small.times") s," \
  "velka $(median < "$work/download_small.times") s"
echo "download transfer alone (until the last chunk): ${transfer_s} s," \
  "ratio $(awk -v a="$transfer_s" -v b="$curl_s" 'BEGIN { printf "%.3f", a / b }')"
echo "hashing alone: $(awk -v s="$verify_s" -v m="$size_mib" 'BEGIN { printf "%.0f", m * 1.048576 / s }') MB/s;" \
  "transfer until the last chunk: $(awk -v s="$transfer_s" -v m="$size_mib" 'BEGIN { printf "%.0f", m * 1.048576 / s }') MB/s"
echo "download peak memory: ${peak_kib} KiB (limit ${limit_kib} KiB = file + 32 MiB)"

false_length_url="https://localhost:$(head -n 1 "$work/port")/length/$((512 * 1024 * 1024))/small.bin"
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%M" -o "$work/time.last" \
    $pin "$bench" download "$false_length_url" "$work/update.bin.minisig" "$work/key.pub" "$work/cert.pem" >/dev/null 2>&1 || true
  tail -n 1 "$work/time.last" >> "$work/false_length.runs"
done
echo "download with a false length of 512 MiB: peak memory $(sort -g "$work/false_length.runs" | tail -n 1) KiB (limit $((32 * 1024)) KiB)"
