<?php
// Baseline step 2: look up the record of the target this session posted last.
session_start(['read_and_close' => true]);
$id = isset($_SESSION['id']) ? $_SESSION['id'] : '';
$db = new SQLite3(getenv('FAIR_BENCH_DB') ?: __DIR__ . '/fair.sqlite', SQLITE3_OPEN_READONLY);
$st = $db->prepare('SELECT record FROM records WHERE id = :id');
$st->bindValue(':id', $id, SQLITE3_TEXT);
$row = $st->execute()->fetchArray(SQLITE3_NUM);
header('Content-Type: application/json');
echo $row ? $row[0] : '{"data": {"TargetId": 0, "AwarenessType": 0}, "status": "unknown"}';
