ALTER PROCEDURE IsExistsProcID
  @ProcId int,
  @DBId int,
  @res bit OUTPUT
AS
  if exists (select p.spid
               from master.dbo.sysprocesses p
                 join master.dbo.sysdatabases d on d.dbid = p.dbid
              where p.spid = @ProcId and p.dbid = @DBId)
    select @res = 1
  else
    select @res = 0
