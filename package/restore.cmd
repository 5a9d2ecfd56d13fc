@echo off
rem Puts the saves of this folder back as the newest backup folder holds
rem them, or as the backup folder dropped onto this file holds them.
rem saveconv.exe first backs up what it replaces and waits for Enter itself.
rem Its exit code is this file's.
setlocal
cd /d "%~dp0"
if not "%~1"=="" goto given
"%~dp0saveconv.exe" --restore
exit /b %errorlevel%

:given
rem A folder given with a trailing backslash would end in \" once quoted,
rem which the command line's rules read as a quote inside the argument: the
rem backslashes go, but a drive root such as D:\ stays whole (saveconv.exe
rem takes the D:" it then gets for the root). No parenthesised block: each
rem line must see the value the line before it set.
set "saveconv_given=%~1"
:trim
if not "%saveconv_given:~-1%"=="\" goto pass
if "%saveconv_given:~1%"==":\" goto pass
set "saveconv_given=%saveconv_given:~0,-1%"
goto trim
:pass
"%~dp0saveconv.exe" --restore "%saveconv_given%"
exit /b %errorlevel%
