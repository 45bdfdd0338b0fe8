alter procedure up_get_id
  @KeyName varchar(30),
  @Shift integer,
  @ID integer output
as
begin
  declare @Last integer
  begin transaction
  if not exists (select * from ID_VALUES where KEY_NAME = @KeyName)
    insert into ID_VALUES (KEY_NAME, LAST_VALUE) values (@KeyName, 0)
  if @@error <> 0 goto on_error
  update ID_VALUES set LAST_VALUE = isnull(LAST_VALUE, 0) + @Shift where KEY_NAME = @KeyName
  if @@error <> 0 goto on_error
  select @Last = LAST_VALUE from ID_VALUES where KEY_NAME = @KeyName
  if @@error <> 0 goto on_error
  commit transaction
  select @ID = @Last - @Shift + 1
  return 0
on_error:
  rollback transaction
  raiserror ('E001-Error in sp_get_id.', 16, 1)
  return 1
end
go
alter trigger tUD_KRN_SYS_TRACE on KRN_SYS_TRACE for update, delete as
begin
  raiserror ('Table KRN_SYS_TRACE is read only.', 16, 1)
  rollback transaction
end
go
alter trigger tUD_KRN_SYS_TRACE_LOG on KRN_SYS_TRACE_LOG for update, delete as
begin
  raiserror ('Table KRN_SYS_TRACE_LOG is read only.', 16, 1)
  rollback transaction
end
go
alter trigger tUD_KRN_SYS_DELETE_TRACE on KRN_SYS_DELETE_TRACE for update, delete as
begin
  raiserror ('Table KRN_SYS_DELETE_TRACE is read only.', 16, 1)
  rollback transaction
end
go
alter trigger tD_METATABLE on METATABLE for delete as
begin
  delete ROLEPERM from ROLEPERM, deleted where ROLEPERM.TABLE_NAME = deleted.TABLE_NAME
  delete TABLELINK from TABLELINK, deleted where TABLELINK.PARENT = deleted.TABLE_NAME
  delete TABLELINK from TABLELINK, deleted where TABLELINK.CHILD = deleted.TABLE_NAME
  delete METAFIELD from METAFIELD, deleted where METAFIELD.TABLE_NAME = deleted.TABLE_NAME
end
go
alter trigger tI_METAFIELD on METAFIELD for insert as
begin
  if exists (select * from inserted where not exists
             (select * from METATABLE where METATABLE.TABLE_NAME = inserted.TABLE_NAME))
  begin
    raiserror ('Cannot INSERT METAFIELD because METATABLE does not exist.', 16, 1)
    rollback transaction
  end
end
go
alter trigger tI_TABLELINK on TABLELINK for insert as
begin
  if exists (select * from inserted where not exists
             (select * from METATABLE where METATABLE.TABLE_NAME = inserted.PARENT))
  begin
    raiserror ('Cannot INSERT TABLELINK because METATABLE does not exist.', 16, 1)
    rollback transaction
    return
  end
  if exists (select * from inserted where not exists
             (select * from METATABLE where METATABLE.TABLE_NAME = inserted.CHILD))
  begin
    raiserror ('Cannot INSERT TABLELINK because METATABLE does not exist.', 16, 1)
    rollback transaction
  end
end
go
alter trigger tD_DBROLE on DBROLE for delete as
begin
  delete USERROLE from USERROLE, deleted where USERROLE.DBROLE_ID = deleted.DBROLE_ID
  delete ROLEPERM from ROLEPERM, deleted where ROLEPERM.DBROLE_ID = deleted.DBROLE_ID
end
go
alter trigger tI_ROLEPERM on ROLEPERM for insert as
begin
  if exists (select * from inserted where not exists
             (select * from DBROLE where DBROLE.DBROLE_ID = inserted.DBROLE_ID))
  begin
    raiserror ('Cannot INSERT ROLEPERM because DBROLE does not exist.', 16, 1)
    rollback transaction
    return
  end
  if exists (select * from inserted where not exists
             (select * from METATABLE where METATABLE.TABLE_NAME = inserted.TABLE_NAME))
  begin
    raiserror ('Cannot INSERT ROLEPERM because METATABLE does not exist.', 16, 1)
    rollback transaction
  end
end
go
alter trigger tD_DBUSER on DBUSER for delete as
begin
  delete USERROLE from USERROLE, deleted where USERROLE.DBUSER_ID = deleted.DBUSER_ID
end
go
alter trigger tI_USERROLE on USERROLE for insert as
begin
  if exists (select * from inserted where not exists
             (select * from DBUSER where DBUSER.DBUSER_ID = inserted.DBUSER_ID))
  begin
    raiserror ('Cannot INSERT USERROLE because DBUSER does not exist.', 16, 1)
    rollback transaction
    return
  end
  if exists (select * from inserted where not exists
             (select * from DBROLE where DBROLE.DBROLE_ID = inserted.DBROLE_ID))
  begin
    raiserror ('Cannot INSERT USERROLE because DBROLE does not exist.', 16, 1)
    rollback transaction
  end
end
go
