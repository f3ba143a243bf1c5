#pragma once

#include <QString>

// Passwords are kept as salted PBKDF2-SHA256 hashes: "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// with salt and hash in hex. Nothing of the password itself is stored.
QString HashPassword(const QString &password);
bool VerifyPassword(const QString &password, const QString &stored);
