<?php
// Builds the baseline's SQLite table of target records from the fair's import file, in the
// record shape the fair server answers: php make_db.php IMPORT.json DB.sqlite BASE_URL
[$self, $import, $dbFile, $base] = $argv;
$fair = json_decode(file_get_contents($import), true, 64, JSON_THROW_ON_ERROR);
@unlink($dbFile);
$db = new SQLite3($dbFile);
$db->exec('PRAGMA journal_mode=WAL');
$db->exec('CREATE TABLE records (id TEXT PRIMARY KEY, name TEXT NOT NULL, record TEXT NOT NULL)');
// The statistics as fair-server keeps them: a row per post of a registered target, a counter per
// kind and day for the others.
$db->exec('CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,'
  . ' item TEXT NOT NULL, name TEXT NOT NULL, known INTEGER NOT NULL, at_ms INTEGER NOT NULL)');
$db->exec('CREATE INDEX events_by_item ON events (kind, item)');
$db->exec('CREATE TABLE unknown_daily (kind TEXT NOT NULL, day TEXT NOT NULL, count INTEGER NOT NULL,'
  . ' first_ms INTEGER NOT NULL, last_ms INTEGER NOT NULL, PRIMARY KEY (kind, day))');
$st = $db->prepare('INSERT INTO records VALUES (:id, :name, :record)');
$keys = ['asset_jpg' => 'AssetJPG', 'asset_android' => 'AssetAndroid', 'asset_video' => 'AssetVideo'];
foreach ($fair['exhibitors'] as $e) {
  foreach ($e['targets'] as $t) {
    $data = ['TargetId' => $t['target_id'], 'AwarenessType' => $t['kind']];
    foreach ($keys as $k => $name) if (isset($t[$k])) $data[$name] = $base . '/files/' . $t[$k];
    // A 2D record lists the exhibitor's products that have a picture, as fair-server's does.
    if ($t['kind'] === 11) {
      $products = [];
      foreach ($e['products'] ?? [] as $p) {
        if (isset($p['picture'])) $products[] = ['Name' => $p['name'], 'Picture' => $base . '/files/' . $p['picture']];
      }
      if ($products) $data['Products'] = $products;
    }
    $st->bindValue(':id', $t['id']);
    $st->bindValue(':name', $t['name']);
    $st->bindValue(':record', json_encode(['data' => $data, 'status' => 'ok'], JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE));
    $st->execute();
    $st->reset();
  }
}
