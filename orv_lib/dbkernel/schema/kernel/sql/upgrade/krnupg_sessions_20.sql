if not exists(select * from syscolumns where id = object_id('KRN_SYS_SESSIONS') and name = 'DISABLE_TRIGGERS')
  alter table KRN_SYS_SESSIONS add DISABLE_TRIGGERS bit not null default 0
go
if not exists(select * from syscolumns where id = object_id('KRN_SYS_SESSIONS') and name = 'DISABLE_TRIGGERS_TIME')
  alter table KRN_SYS_SESSIONS add DISABLE_TRIGGERS_TIME datetime null
go
if object_id('dbo.spDisableTriggers') is null
  exec('create procedure dbo.spDisableTriggers as return 0')
go
grant execute on dbo.spDisableTriggers to PUBLIC
go
alter procedure dbo.spDisableTriggers
as
begin
  set nocount on
  update KRN_SYS_SESSIONS set DISABLE_TRIGGERS = 1, DISABLE_TRIGGERS_TIME = CURRENT_TIMESTAMP
  where SESSION_ID = @@spID
end
go
if object_id('dbo.spEnableTriggers') is null
  exec('create procedure dbo.spEnableTriggers as return 0')
go
grant execute on dbo.spEnableTriggers to PUBLIC
go
alter procedure dbo.spEnableTriggers
as
begin
  set nocount on
  update KRN_SYS_SESSIONS set DISABLE_TRIGGERS = 0 where SESSION_ID = @@spID
end
go
if object_id('dbo.TriggersEnabled') is null
  exec('create function dbo.TriggersEnabled() returns bit as begin return 1 end')
go
grant execute on dbo.TriggersEnabled to PUBLIC
go
alter function dbo.TriggersEnabled()
returns bit
as
begin
  declare @disabled bit
  select @disabled = s.DISABLE_TRIGGERS
  from KRN_SYS_SESSIONS s with (READCOMMITTEDLOCK)
  where s.SESSION_ID = @@spID
    and exists(select * from sys.sysprocesses p
               where p.spid = @@spID and p.ecid = 0 and p.login_time <= s.DISABLE_TRIGGERS_TIME)
  return 1 - isnull(@disabled, 0)
end
go
