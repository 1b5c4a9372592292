; Velmora's installer: a per-machine install into Program Files\Velmora for all users of the
; workstation. scripts/package-windows builds it with makensis and passes:
;   VERSION       the program version, e.g. 0.1.0
;   VERSION_QUAD  the same with four numbers, for the version resource
;   PUBLISHER     the maker shown in "Apps & features"
;   SOURCE_DIR    the portable folder to install (velmora.exe, its DLLs and plugin folders)
;   FILE_LIST     the uninstaller's list of that folder's files (Delete/RMDir lines)
;   OUTFILE       the Setup.exe to write
;   ICON          optional: the installer's icon (the Modern UI one otherwise)
;   SIGN_COMMAND  optional: a program that signs the file it is given in place; makensis runs it
;                 on the uninstaller before packing it (Setup.exe is signed after the build)
; Both the installer and the uninstaller run silently with /S. The uninstaller never touches the
; users' data (%LOCALAPPDATA%\Velmora: order store, images, log), nor Velmora's registration in
; C:\Windows\vdds_mmi.ini, which the installer writes (the file is shared with the imaging
; systems; docs/windows.md says how to take the entries out by hand).
; An update closes a running Velmora and starts it again for the user who runs the installer:
; from the finish page's box, or by itself in a silent update when it was running before.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | VERSION_QUAD | PUBLISHER | SOURCE_DIR | FILE_LIST | OUTFILE
  !error "VERSION, VERSION_QUAD, PUBLISHER, SOURCE_DIR, FILE_LIST and OUTFILE must be defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

Name "Velmora"
OutFile "${OUTFILE}"
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif
InstallDir "$PROGRAMFILES64\Velmora"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "Velmora ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

; Set by .onInit when a Velmora is installed already (its version may be empty).
Var Updating
Var InstalledVersion
; Set when the installer closed a running velmora.exe.
Var VelmoraWasRunning

!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowUpdateWelcome
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Checked for a fresh install and an update alike: the bridge is of use only while it runs.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Velmora jetzt starten"
!define MUI_FINISHPAGE_RUN_FUNCTION StartVelmoraWindow
!insertmacro MUI_PAGE_FINISH

; At most three lines: the box above the folder has no room for more.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Velmora wird entfernt. Die Daten jedes Benutzers (Aufträge, Bilder, Einstellungen) bleiben in %LOCALAPPDATA%\Velmora erhalten, ebenso der Eintrag in C:\Windows\vdds_mmi.ini."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Velmora"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Velmora Setup"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "${PUBLISHER}"

; A running Velmora holds its program files open. Closing its window lets it shut down in
; order; whatever still runs after a grace period is ended outright. WAS_RUNNING becomes 1 when
; either step found a velmora.exe (taskkill exits with 0 only then; a velmora.exe without a
; window can only be ended outright), 0 otherwise.
!macro CloseVelmora WAS_RUNNING
  StrCpy ${WAS_RUNNING} 0
  nsExec::Exec '"$SYSDIR\taskkill.exe" /IM velmora.exe'
  Pop $0
  ${If} $0 == 0
    StrCpy ${WAS_RUNNING} 1
    Sleep 3000
  ${EndIf}
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM velmora.exe'
  Pop $0
  ${If} $0 == 0
    StrCpy ${WAS_RUNNING} 1
    Sleep 1000
  ${EndIf}
!macroend

Section "Velmora" SecProgram
  SectionIn RO
  !insertmacro CloseVelmora $VelmoraWasRunning

  ; An earlier version is removed first with its own uninstaller, in place, so no file it
  ; had and this version lacks stays behind. It leaves the data alone.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    DetailPrint "Entferne die bisherige Version …"
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${SOURCE_DIR}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Velmora's registration in the workstation's VDDS-media registry, written here because only
  ; an administrator may write C:\Windows; a normal user's start then finds it complete.
  DetailPrint "Trage Velmora in C:\Windows\vdds_mmi.ini ein …"
  ClearErrors
  ExecWait '"$INSTDIR\velmora.exe" --register-vdds' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "Velmora konnte nicht in C:\Windows\vdds_mmi.ini eingetragen werden (Exit-Code $0)."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Velmora konnte nicht in C:\Windows\vdds_mmi.ini eingetragen werden. Die Bildgebungssysteme finden Velmora dann nicht als Praxisprogramm. Starten Sie Velmora einmal als Administrator oder installieren Sie es erneut." /SD IDOK
    ; A silent install reports it in its exit code; the program itself is installed.
    SetErrorLevel 2
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\Velmora.lnk" "$INSTDIR\velmora.exe" "" "$INSTDIR\velmora.exe" 0

  ; Written again by the autostart component when it is chosen.
  DeleteRegValue HKLM "${RUN_KEY}" "Velmora"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\velmora.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Mit Windows starten" SecAutostart
  ; For every user who signs in: the bridge has to run whenever the practice software
  ; sends orders.
  ; --background: only the tray icon, no window, at every sign-in.
  WriteRegStr HKLM "${RUN_KEY}" "Velmora" '"$INSTDIR\velmora.exe" --background'
SectionEnd

LangString DESC_SecProgram ${LANG_GERMAN} "Das Programm Velmora mit allen benötigten Bibliotheken und einem Eintrag im Startmenü."
; Short: the small description box under the list has room for two lines.
LangString DESC_SecAutostart ${LANG_GERMAN} "Startet Velmora bei jeder Windows-Anmeldung, für alle Benutzer."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} $(DESC_SecAutostart)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  SetShellVarContext all
  StrCpy $Updating 0
  StrCpy $VelmoraWasRunning 0
  ; An update keeps the earlier choice: without the autostart entry, the component starts
  ; unchecked (and stays off in a silent update).
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != ""
    StrCpy $Updating 1
    ReadRegStr $InstalledVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ReadRegStr $1 HKLM "${RUN_KEY}" "Velmora"
    ${If} $1 == ""
      !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
  ${EndIf}
FunctionEnd

; The fresh install keeps Modern UI's own welcome; an update says so and what it does.
Function ShowUpdateWelcome
  ${If} $Updating != 1
    Return
  ${EndIf}
  SendMessage $mui.WelcomePage.Title ${WM_SETTEXT} 0 "STR:Velmora wird aktualisiert"
  ${If} $InstalledVersion != ""
    StrCpy $0 "Dieser Assistent ersetzt die installierte Version $InstalledVersion durch Velmora ${VERSION}."
  ${Else}
    StrCpy $0 "Dieser Assistent ersetzt die installierte Version durch Velmora ${VERSION}."
  ${EndIf}
  StrCpy $0 "$0$\r$\n$\r$\nEin laufendes Velmora wird dafür beendet; auf der letzten Seite können Sie es wieder starten. Aufträge, Bilder und Einstellungen bleiben erhalten.$\r$\n$\r$\n$(^ClickNext)"
  SendMessage $mui.WelcomePage.Text ${WM_SETTEXT} 0 "STR:$0"
FunctionEnd

; Velmora starts as the user who runs the installer. The installer runs elevated, and so does
; what it starts: Windows has no plain way to hand a start back to the signed-in user's
; unelevated shell (going through explorer.exe takes no arguments and, when no shell runs,
; starts an elevated one).
Function StartVelmoraWindow
  Exec '"$INSTDIR\velmora.exe"'
FunctionEnd

; A silent update puts back what it found: a Velmora that ran before runs again afterwards,
; in the tray as at sign-in. Not for an installer run by a service in session 0 (a
; software-distribution agent as SYSTEM): that account has no desktop, and its Velmora would
; take the API port with an empty order store of its own.
Function .onInstSuccess
  ${IfNot} ${Silent}
  ${OrIf} $VelmoraWasRunning != 1
    Return
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i .r0'
  System::Call 'kernel32::ProcessIdToSessionId(i r0, *i .r1) i .r2'
  ${If} $2 != 0
  ${AndIf} $1 == 0
    Return
  ${EndIf}
  Exec '"$INSTDIR\velmora.exe" --background'
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  !insertmacro CloseVelmora $1

  ; Exactly the files the package brought; the folder goes only when nothing else is left.
  !include "${FILE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Velmora.lnk"
  DeleteRegValue HKLM "${RUN_KEY}" "Velmora"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
