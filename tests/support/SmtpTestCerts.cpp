/*
 * Makes the TLS test files by running the openssl tool in `dir`. It first writes the server
 * extensions to server.ext, then makes two unrelated self-signed authorities, "ca" and "other",
 * and finally a server key whose request only "ca" signs. The steps run in order and the first
 * failure stops the rest. The four paths are filled in whether or not the chain succeeded, and the
 * result says which.
 */
#include "SmtpTestCerts.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

bool Openssl(const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    // Success needs openssl to start, end normally within 20 s and exit 0; a program that never
    // starts makes waitForFinished return false.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit
           && p.exitCode() == 0;
}

bool MakeAuthority(const QString& dir, const QString& name)
{
    return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                    "-subj", "/CN=Orvanta test " + name}, dir);
}

} // namespace

bool SmtpTestCerts::Make(const QString& dir)
{
    const QDir d(dir);
    QFile ext(d.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
              "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    const bool ok =
        MakeAuthority(dir, "ca") && MakeAuthority(dir, "other")
        && Openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                    "/CN=127.0.0.1"}, dir)
        && Openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile",
                    "server.ext"}, dir);
    CaFile = d.filePath("ca.pem");
    OtherCaFile = d.filePath("other.pem");
    CertFile = d.filePath("server.pem");
    KeyFile = d.filePath("server.key");
    return ok;
}
