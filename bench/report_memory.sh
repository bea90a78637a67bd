#!/bin/sh
# Peak memory and time of tavrel-check's report formats and --fix on one
# large document dense with hits, beside the document's size.
#   bench/report_memory.sh BIN_DIR [MEGABYTES]   (default 100)
set -eu
bin=$1
size=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/dense.txt" "$size" <<'PY'
import sys
line = ('他按装了台。' * 10 + '\n').encode('gbk')
lines = int(sys.argv[2]) * 1000 * 1000 // len(line)
open(sys.argv[1], 'wb').write(line * lines)
print('document: %d bytes, %d hits (GBK, one every 12 bytes)' % (len(line) * lines, 10 * lines))
PY
bytes=$(stat -c %s "$work/dense.txt")
for format in text jsonl csv sarif html; do
    /usr/bin/time -f "--format $format: %e s, peak %M KB" "$bin/tavrel-check" --format "$format" \
        "$work/dense.txt" >"$work/out" 2>"$work/err" || true
    tail -n 1 "$work/err"
    echo "  output $(stat -c %s "$work/out") bytes"
done
cp "$work/dense.txt" "$work/fix.txt"
HOME=$work /usr/bin/time -f "--fix: %e s, peak %M KB" "$bin/tavrel-check" --fix "$work/fix.txt" \
    >/dev/null 2>"$work/err" || true
tail -n 1 "$work/err"
echo "aim: every format under 2 GB at 100 MB; --fix under 4 × $bytes bytes"
