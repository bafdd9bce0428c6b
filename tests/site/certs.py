"""Certificate of the test operator site: self-signed, made with openssl on
first use and kept in the site's state folder (never in the repository)."""

import base64
import hashlib
import os
import subprocess

HOST = "play.tessarind.example"
SUBJECT_ALT_NAMES = "DNS:play.tessarind.example,DNS:*.tessarind.example"


def ensure_certificate(state_dir):
    """Returns (cert_path, key_path), creating them when missing."""
    os.makedirs(state_dir, exist_ok=True)
    cert = os.path.join(state_dir, "site-cert.pem")
    key = os.path.join(state_dir, "site-key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
             "-keyout", key, "-out", cert, "-days", "30",
             "-subj", "/CN=" + HOST,
             "-addext", "subjectAltName=" + SUBJECT_ALT_NAMES,
             "-addext", "extendedKeyUsage=serverAuth"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def spki_sha256_base64(cert_path):
    """Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo, the
    form Chromium's --ignore-certificate-errors-spki-list takes."""
    pem = subprocess.run(["openssl", "x509", "-pubkey", "-noout", "-in", cert_path],
                         check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"],
                         input=pem, check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode("ascii")
