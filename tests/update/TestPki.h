#pragma once
// Certificates and signatures made with the openssl tool at test time: a test CA, the publisher
// "Orvanta Test Publisher", another publisher, a publisher certificate without code signing and
// one that no trusted CA issued. Header-only so the window tests can share it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestPki {
public:
    static inline const QString Publisher = QStringLiteral("Orvanta Test Publisher");

    // The signers tests choose from.
    enum Signer { Good, OtherPublisher, NoCodeSigning, Untrusted };

    TestPki()
    {
        Ok = Dir.isValid() && MakeCa("ca") && MakeCa("rogue-ca")
            && MakeLeaf("good", "ca", Publisher, "codeSigning")
            && MakeLeaf("other", "ca", QStringLiteral("Someone Else"), "codeSigning")
            && MakeLeaf("noeku", "ca", Publisher, "emailProtection")
            && MakeLeaf("untrusted", "rogue-ca", Publisher, "codeSigning");
    }

    bool Ok = false;
    QString CaFile() const { return Dir.filePath("ca.crt"); }

    // Writes a detached DER signature of `file` by `signer` to `out`.
    bool Sign(const QString& file, const QString& out, Signer signer) const
    {
        static const char* names[] = { "good", "other", "noeku", "untrusted" };
        const QString n = QString::fromLatin1(names[signer]);
        return Run({ "cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in", file,
                     "-signer", Dir.filePath(n + ".crt"), "-inkey", Dir.filePath(n + ".key"),
                     "-out", out });
    }

private:
    QTemporaryDir Dir;

    bool Run(const QStringList& args) const
    {
        QProcess p;
        p.setWorkingDirectory(Dir.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool MakeCa(const QString& name) const
    {
        return Run({ "req", "-x509", "-new", "-nodes", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-keyout", name + ".key", "-out", name + ".crt",
                     "-days", "2", "-subj", "/CN=Test CA " + name,
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
    }

    bool MakeLeaf(const QString& name, const QString& ca, const QString& cn, const QString& eku) const
    {
        QFile ext(Dir.filePath(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage="
                  + eku.toLatin1() + "\n");
        ext.close();
        return Run({ "req", "-new", "-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + cn })
            && Run({ "x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
                     "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".crt" });
    }
};
