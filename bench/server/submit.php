<?php
// Baseline step 1: remember the posted target in the PHP session.
session_start();
$_SESSION['id'] = isset($_POST['id']) ? (string)$_POST['id'] : '';
header('Content-Type: text/plain');
echo "ok";
