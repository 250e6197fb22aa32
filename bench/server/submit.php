<?php
// Baseline step 1, the same work as fair-server's target post: look the posted id up, store the
// post durably (a row per post of a registered target, a counter per day for the others), and
// answer with a cookie naming the target and the time, signed with HMAC-SHA256.
$db = new SQLite3(getenv('FAIR_BENCH_DB'));
$db->busyTimeout(10000);
$db->exec('PRAGMA synchronous=NORMAL');
$id = isset($_POST['id']) ? (string)$_POST['id'] : '';
$name = isset($_POST['name']) ? substr((string)$_POST['name'], 0, 256) : '';
if ($id === '') { http_response_code(400); echo 'Bad Request: field "id" is missing'; exit; }
$now = (int)(microtime(true) * 1000);
$find = $db->prepare('SELECT 1 FROM records WHERE id = :id');
$find->bindValue(':id', $id, SQLITE3_TEXT);
if ($find->execute()->fetchArray(SQLITE3_NUM)) {
  $st = $db->prepare("INSERT INTO events (kind, item, name, known, at_ms) VALUES ('target', :id, :name, 1, :at)");
  $st->bindValue(':id', $id, SQLITE3_TEXT);
  $st->bindValue(':name', $name, SQLITE3_TEXT);
} else {
  $st = $db->prepare("INSERT INTO unknown_daily VALUES ('target', :day, 1, :at, :at) ON CONFLICT (kind, day)"
    . " DO UPDATE SET count = count + 1, last_ms = MAX(last_ms, excluded.last_ms)");
  $st->bindValue(':day', gmdate('Y-m-d', intdiv($now, 1000)), SQLITE3_TEXT);
}
$st->bindValue(':at', $now, SQLITE3_INTEGER);
$st->execute();
$payload = 't.' . rtrim(strtr(base64_encode($id), '+/', '-_'), '=') . '.' . intdiv($now, 1000);
$mac = hash_hmac('sha256', $payload, getenv('FAIR_BENCH_KEY'));
header("Set-Cookie: fair_item=$payload.$mac; HttpOnly; SameSite=Lax; Path=/; Max-Age=86400");
header('Cache-Control: no-store');
header('Content-Type: text/plain; charset=utf-8');
echo 'OK';
