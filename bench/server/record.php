<?php
// Baseline step 2, the same work as fair-server's record read: check the cookie's signature and
// age, then look up the record of the target it names.
$unknown = '{"data":{"TargetId":0,"AwarenessType":0},"status":"unknown"}';
$id = null;
$cookie = isset($_COOKIE['fair_item']) ? (string)$_COOKIE['fair_item'] : '';
$cut = strrpos($cookie, '.');
if ($cut !== false) {
  $payload = substr($cookie, 0, $cut);
  $mac = hash_hmac('sha256', $payload, getenv('FAIR_BENCH_KEY'));
  $parts = explode('.', $payload);
  if (hash_equals($mac, substr($cookie, $cut + 1)) && count($parts) === 3 && $parts[0] === 't'
      && time() - (int)$parts[2] <= 86400) {
    $id = base64_decode(strtr($parts[1], '-_', '+/'));
  }
}
header('Cache-Control: no-store');
header('Content-Type: application/json');
if ($id === null) { echo $unknown; exit; }
$db = new SQLite3(getenv('FAIR_BENCH_DB'), SQLITE3_OPEN_READONLY);
$db->busyTimeout(10000);
$st = $db->prepare('SELECT record FROM records WHERE id = :id');
$st->bindValue(':id', $id, SQLITE3_TEXT);
$row = $st->execute()->fetchArray(SQLITE3_NUM);
echo $row ? $row[0] : $unknown;
