#pragma once
// The program's command line: up to four names (files, a folder or a DICOMDIR) and switches.
// Switches begin with '-' only: on this system '/' begins an absolute path.
#include <QString>
#include <QStringList>

class MCCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister,
                        FileNothing };

    virtual ~MCCommandLineInfo() = default;

    // One argument: pszParam is the text after the dash for a flag, else the whole name.
    virtual void ParseParam(const QString& pszParam, bool bFlag, bool bLast);
    void ParseFileName(const QString& name);

    // The standard switches (case-insensitive): "p" print, "pt" print-to, "dde", "embedding",
    // "automation", "register"/"regserver", "unregister"/"unregserver"; other words are ignored.
    void ParseParamFlag(const QString& flag);

    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;
    QString m_strFileName2;
    QString m_strFileName3;
    QString m_strFileName4;
};

// Parses the arguments after the program's own name into info; every switch is appended
// whole (dash included) to switches.
void ParseCommandLine(const QStringList& args, MCCommandLineInfo& info, QStringList& switches);

// True when a switch equals "-stop" in any letter case.
bool HasStopSwitch(const QStringList& switches);

// True when the file-name part equals "DICOMDIR" in any letter case.
bool NamesDicomDir(const QString& path);
