#!/usr/bin/env bash
# Starts the demo fair in the foreground: tools/serve.sh BUILD_DIR [fair-server options...]
#   - writes the demo fair into demo-fair/generated (again only when the generator or the public
#     address changed), with tools/fair-demo-content from BUILD_DIR: the served files in
#     generated/content, the import file and the target and code lists beside that folder, where
#     the server does not publish them
#   - imports it into demo-fair/fair.db (SQLite, made at first start) when it changed
#   - runs fair-server on http://127.0.0.1:8080 and https://127.0.0.1:8443; the demo certificate
#     is made at first start in demo-fair/tls and is the file the app must trust
# Settings: FAIR_DEMO_DIR (demo-fair), FAIR_HTTP_PORT (8080), FAIR_HTTPS_PORT (8443). Extra
# arguments go to fair-server before its subcommand (e.g. --quiet, --threads 32).
set -euo pipefail

BUILD=$(cd "${1:?usage: tools/serve.sh BUILD_DIR [fair-server options...]}" && pwd)
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO=${FAIR_DEMO_DIR:-$ROOT/demo-fair}
HTTP_PORT=${FAIR_HTTP_PORT:-8080}
HTTPS_PORT=${FAIR_HTTPS_PORT:-8443}
SERVER=$BUILD/server/fair-server
GENERATOR=$BUILD/tools/fair-demo-content
BASE=http://127.0.0.1:$HTTP_PORT
GENERATED=$DEMO/generated
CONTENT=$GENERATED/content
TLS=$DEMO/tls

for program in "$SERVER" "$GENERATOR"; do
  [ -x "$program" ] || { echo "serve: $program is missing; run ./run build" >&2; exit 1; }
done
mkdir -p "$DEMO"

# An older layout served the lists from inside the content folder: it goes.
if [ -d "$DEMO/content" ]; then rm -rf "$DEMO/content" "$DEMO/content.stamp"; fi

# Content: made again only when the generator or the address in its links changed. It is written
# beside the old one and swapped in, so an interrupted run never leaves half a fair.
stamp="$(sha256sum <"$GENERATOR" | cut -d' ' -f1) $BASE"
if [ ! -d "$CONTENT" ] || [ "$(cat "$DEMO/content.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "serve: writing the demo fair into $GENERATED"
  rm -rf "$GENERATED.new" "$GENERATED.old"
  "$GENERATOR" --quiet --base-url "$BASE" "$GENERATED.new"
  [ -d "$GENERATED" ] && mv "$GENERATED" "$GENERATED.old"
  mv "$GENERATED.new" "$GENERATED"
  rm -rf "$GENERATED.old"
  echo "$stamp" >"$DEMO/content.stamp"
fi

settings=(--address 127.0.0.1 --port "$HTTP_PORT" --tls-port "$HTTPS_PORT"
  --tls-self-signed "$TLS" --public-base "$BASE" --content "$CONTENT" --db "sqlite:$DEMO/fair.db")

# Database: the import replaces the content in one transaction (scans, lookups and clicks stay).
if [ ! -f "$DEMO/fair.db" ] || [ "$(cat "$DEMO/import.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$DEMO/import.stamp"
  "$SERVER" "${settings[@]}" "$@" import "$GENERATED/import.json"
  echo "$stamp" >"$DEMO/import.stamp"
fi

# What the app needs to talk to this server (keys of the app's configuration file).
cat >"$DEMO/app-config.json" <<JSON
{
  "target_submit": "$BASE/target/submit",
  "target_record": "$BASE/record",
  "barcode_submit": "$BASE/barcode/submit",
  "barcode_record": "$BASE/record",
  "button_host": "https://127.0.0.1:$HTTPS_PORT",
  "ca_file": "$TLS/cert.pem"
}
JSON
cat <<TEXT
serve: demo fair on $BASE and https://127.0.0.1:$HTTPS_PORT
serve:   files        $BASE/files/...  (content folder $CONTENT)
serve:   exchanges    POST /target/submit, POST /barcode/submit, GET /record,
serve:                POST /recibir.php, GET /mandar.php, GET /health
serve:   CA to trust  $TLS/cert.pem (self-signed demo certificate, made at first start)
serve:   app config   $DEMO/app-config.json
serve:   targets      $GENERATED/targets.json, codes $GENERATED/codes.json (not served),
serve:                code pictures in $CONTENT/codes/
serve:   camera video $GENERATED/camera.avi (timeline camera.json): the app looks through it with
serve:                fairapp run|window --config $DEMO/app-config.json --camera video:$GENERATED/camera.avi
TEXT
exec "$SERVER" "${settings[@]}" "$@" serve
