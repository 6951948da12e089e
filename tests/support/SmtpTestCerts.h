#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 / localhost,
// made with the openssl tool, for TLS tests on the loopback interface.
#include <QString>

struct SmtpTestCerts
{
    QString CaFile;     // PEM: the authority to trust
    QString CertFile;   // PEM: the server's certificate, signed by the authority
    QString KeyFile;    // PEM: the server's private key
    QString OtherCaFile;  // PEM: an unrelated authority that did not sign the server

    // Writes the files into `dir`; false when openssl is missing or fails.
    bool Make(const QString& dir);
};
