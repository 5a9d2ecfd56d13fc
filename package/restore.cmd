@echo off
rem Puts the saves of this folder back as the newest backup folder holds
rem them, or as the backup folder dropped onto this file holds them.
rem saveconv.exe first backs up what it replaces and waits for Enter itself.
rem Its exit code is this file's.
cd /d "%~dp0"
if "%~1"=="" (
  "%~dp0saveconv.exe" --restore
) else (
  "%~dp0saveconv.exe" --restore "%~1"
)
