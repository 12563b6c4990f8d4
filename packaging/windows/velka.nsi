; The per-user setup program of VELKA: installs into %LOCALAPPDATA%\Programs\<product>, with a
; Start-menu shortcut that carries the application identifier as its AppUserModelID (Windows
; attributes the program's toasts to it) and the program's toast activator (the program is the
; activator's local server), and the entry of "Apps and features".
;
; makensis -DPRODUCT_NAME=… -DVERSION=… -DAPP_ID=… -DMAKER=… -DCOPYRIGHT=… -DTOAST_ACTIVATOR={…} -DPROGRAM_DIR=<folder of
;   velka.exe and WebView2Loader.dll> -DLICENSES_DIR=… -DICON=… -DOUTFILE=… velka.nsi
;
; Its command line, besides NSIS's own /S (silent) and /D=<folder>, is the one the program's
; updater writes: [/P] [/S] /UPDATE [/R] [/ARGS <the program's arguments>]
;   /P        passive: no questions, only the progress, and the window closes by itself
;   /UPDATE   an update from the running program: it waits for the program to end
;   /R        starts the program when the installation is done...
;   /ARGS     ...with everything after /ARGS as its command line, as the updater escaped it
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PROGRAM_EXE "velka.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
!define ACTIVATOR_KEY "Software\Classes\CLSID\${TOAST_ACTIVATOR}"
; The WebView2 runtime's client id, under which it records its version ("pv") when installed.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"
; How long an update waits for the program it replaces to end, in steps of 100 ms.
!define PROGRAM_EXIT_WAIT_STEPS 100

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
BrandingText "${PRODUCT_NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} ${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_EXE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

Var Passive
Var Update
Var Relaunch
Var ProgramArgs

; Splits the command line at " /ARGS": the options before it, the program's arguments after it,
; so that nothing in the program's arguments is taken for an option of the setup program.
; In: $0 the command line. Out: $0 the options, $1 the program's arguments (or "").
Function SplitAtProgramArgs
  Push $2
  Push $3
  Push $4
  StrLen $3 $0
  StrCpy $1 ""
  StrCpy $2 0
  ${DoWhile} $2 < $3
    StrCpy $4 $0 6 $2
    ${If} $4 == " /ARGS"
      IntOp $4 $2 + 6
      StrCpy $1 $0 "" $4
      StrCpy $1 $1 "" 1 ; the space after /ARGS
      StrCpy $0 $0 $2
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  StrCpy $0 " $0" ; so that /ARGS at the very start is found like any other
  Call SplitAtProgramArgs
  StrCpy $ProgramArgs $1
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Relaunch 0
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/UPDATE" $1
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/R" $1
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The program that an update replaces has ended by the time it starts us, or is about to: its
; executable cannot be written while it runs.
Function WaitForProgramExit
  StrCpy $1 0
  ${DoWhile} $1 < ${PROGRAM_EXIT_WAIT_STEPS}
    ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM_EXE}"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\${PROGRAM_EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

; Writes the application identifier into the shortcut's property store as System.AppUserModel.ID
; ({9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5) and the program's toast activator as
; System.AppUserModel.ToastActivatorCLSID (the same set, 26), through IShellLinkW, IPersistFile and
; IPropertyStore.
Function SetShortcutProperties
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r0'
  ${If} $0 <> 0
    Return
  ${EndIf}
  System::Call '$1->0(g "{0000010B-0000-0000-C000-000000000046}", *p .r2) i .r0' ; IPersistFile
  ${If} $0 = 0
    System::Call '$2->5(w "${SHORTCUT}", i 2) i .r0' ; Load, STGM_READWRITE
    ${If} $0 = 0
      System::Call '$1->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r3) i .r0' ; IPropertyStore
      ${If} $0 = 0
        ; Each PROPERTYKEY, then a PROPVARIANT: VT_LPWSTR (31) pointing at the identifier, VT_CLSID
        ; (72) pointing at the class.
        System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
        System::Call '*(&w${NSIS_MAX_STRLEN} "${APP_ID}") p .r6'
        System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r6, p 0) p .r5'
        System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 26) p .r7'
        System::Call '*(g "${TOAST_ACTIVATOR}") p .r9'
        System::Call '*(&i2 72, &i2 0, &i2 0, &i2 0, p r9, p 0) p .r8'
        System::Call '$3->6(p r4, p r5) i .r0' ; SetValue
        ${If} $0 = 0
          System::Call '$3->6(p r7, p r8) i .r0' ; SetValue
        ${EndIf}
        ${If} $0 = 0
          System::Call '$3->7() i .r0' ; Commit
          System::Call '$2->6(p 0, i 1) i .r0' ; Save
        ${EndIf}
        System::Free $4
        System::Free $5
        System::Free $6
        System::Free $7
        System::Free $8
        System::Free $9
        System::Call '$3->2()'
      ${EndIf}
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  System::Call '$1->2()'
FunctionEnd

; "pv" holds the runtime's version, per machine (32-bit registry view) or per user; absent, empty
; or 0.0.0.0 means it is not installed.
Function WebView2Version
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

Section
  SetShellVarContext current
  Call WaitForProgramExit
  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}/${PROGRAM_EXE}"
  File "${PROGRAM_DIR}/WebView2Loader.dll"
  SetOutPath "$INSTDIR\licenses"
  File /r /x googletest "${LICENSES_DIR}/*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "${SHORTCUT}" "$INSTDIR\${PROGRAM_EXE}" "" "$INSTDIR\${PROGRAM_EXE}" 0
  Call SetShortcutProperties
  ; A toast clicked after the program has ended starts it, as the activator's local server.
  WriteRegStr HKCU "${ACTIVATOR_KEY}\LocalServer32" "" '"$INSTDIR\${PROGRAM_EXE}"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; A passive installation closes its window by itself, where the pages would wait for a click.
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ; Someone installing by hand learns that the program needs the runtime; an update, a passive
  ; or a silent installation goes on without asking.
  ${If} $Passive == 0
  ${AndIf} $Update == 0
    Call WebView2Version
    ${If} $0 == ""
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "${PRODUCT_NAME} necesita el entorno de ejecución WebView2 de Microsoft, que no está instalado en este equipo.$\r$\n$\r$\n¿Quiere abrir la página de descarga de Microsoft?" /SD IDNO IDNO done
      ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
      done:
    ${EndIf}
  ${EndIf}
  ${If} $Relaunch == 1
    Exec '"$INSTDIR\${PROGRAM_EXE}" $ProgramArgs'
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Removes what the setup program installed; the user's data (window state, web view profile) stays.
Section Uninstall
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${PROGRAM_EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${ACTIVATOR_KEY}"
SectionEnd
