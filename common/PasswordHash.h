#pragma once

#include <QString>

// Passwords are kept as salted PBKDF2-SHA256 hashes: "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// with salt and hash in hex. Nothing of the password itself is stored.
QString HashPassword(const QString &password);
bool VerifyPassword(const QString &password, const QString &stored);
// Whether a stored value has the form of such a hash, so that a password can log in with it.
bool IsPasswordHash(const QString &stored);
