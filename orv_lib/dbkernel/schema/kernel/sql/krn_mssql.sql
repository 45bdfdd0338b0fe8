/* Kernel objects of a new database (SQL Server), version 7 of DBKERNEL */
create default Set_Zero as 0
go
exec sp_addtype dmID, 'int', 'not null'
go
exec sp_addtype dmMoney, 'money', 'null'
go
exec sp_bindefault Set_Zero, 'dmMoney'
go
exec sp_addtype dmTaux, 'numeric(9,6)', 'null'
go
exec sp_bindefault Set_Zero, 'dmTaux'
go
exec sp_addtype dmChar, 'varchar(1)', 'null'
go
exec sp_addtype dmCode10, 'varchar(10)', 'not null'
go
exec sp_addtype dmCode20, 'varchar(20)', 'not null'
go
exec sp_addtype dmCode3, 'varchar(3)', 'not null'
go
exec sp_addtype dmCode30, 'varchar(30)', 'not null'
go
exec sp_addtype dmCode5, 'varchar(5)', 'null'
go
exec sp_addtype dmCode50, 'varchar(50)', 'not null'
go
exec sp_addtype dmLabel10, 'varchar(10)', 'null'
go
exec sp_addtype dmLabel20, 'varchar(20)', 'null'
go
exec sp_addtype dmLabel30, 'varchar(30)', 'null'
go
exec sp_addtype dmLabel50, 'varchar(50)', 'null'
go
create table CACHESYS (
  ALIAS varchar(30) not null,
  VERSION int not null,
  constraint PK_CACHESYS primary key (ALIAS)
)
go
create table VERSION (
  MODULE varchar(20) not null,
  VERSION int not null,
  constraint PK_VERSION primary key (MODULE)
)
go
create table METATABLE (
  TABLE_NAME dmCode30,
  KEY_FIELDS dmCode50,
  SYSTEM bit null,
  CUSTOM text null,
  OWNER_NAME varchar(30) null,
  INSERT_HEAD text null,
  INSERT_BODY text null,
  UPDATE_HEAD text null,
  UPDATE_BODY text null,
  DELETE_HEAD text null,
  DELETE_BODY text null,
  REPL bit null,
  BASE_TABLE varchar(30) null,
  OBJECT_KIND varchar(1) null,
  ISLOOKUP int null,
  TRACE_LOG varchar(1) null,
  constraint PK_METATABLE primary key (TABLE_NAME)
)
go
create table TABLELINK (
  PARENT dmCode30,
  CHILD dmCode30,
  KEY_FIELDS dmCode50,
  REF_FIELDS dmCode50,
  DEL_ACT dmChar not null,
  CUSTOM text null,
  constraint PK_TABLELINK primary key (PARENT, CHILD, REF_FIELDS)
)
go
create table ID_VALUES (
  KEY_NAME varchar(30) not null,
  LAST_VALUE int null,
  constraint PK_ID_VALUES primary key (KEY_NAME)
)
go
create table METAFIELD (
  TABLE_NAME dmCode30,
  FIELD_NAME dmCode30,
  REQUIRED bit null,
  VISIBLE bit null,
  METATYPE dmLabel20,
  CUSTOM text null,
  DATATYPE int null,
  FSIZE int null,
  FPREC int null,
  ORD int null,
  ORIGIN varchar(30) null,
  NATIVE_NAME varchar(30) null,
  constraint PK_METAFIELD primary key (TABLE_NAME, FIELD_NAME)
)
go
create table META_MACRO (
  META_MACRO_ID integer not null,
  CODE varchar(30) not null,
  LIB varchar(50) null,
  MACRO text null,
  constraint PK_META_MACRO primary key (META_MACRO_ID)
)
go
create unique index idxMETA_MACRO_CODE on META_MACRO (CODE)
go
create table DBROLE (
  DBROLE_ID dmID,
  NAME dmCode30,
  DBNAME dmCode30,
  constraint PK_DBROLE primary key (DBROLE_ID)
)
go
create unique index XAK1DBROLE on DBROLE (NAME)
go
insert into DBROLE (DBROLE_ID, NAME, DBNAME) values (0, 'Standart', 'PUBLIC')
go
create table ROLEPERM (
  DBROLE_ID dmID,
  TABLE_NAME dmCode30,
  ACTION varchar(1) not null,
  KIND int not null,
  constraint PK_ROLEPERM primary key (DBROLE_ID, TABLE_NAME, ACTION)
)
go
create table DBUSER (
  DBUSER_ID dmID,
  NAME dmCode50,
  LOGIN dmCode30,
  PASSWD varchar(60) not null,
  constraint PK_DBUSER primary key (DBUSER_ID)
)
go
create unique index XAK1DBUSER on DBUSER (NAME)
go
insert into DBUSER (DBUSER_ID, NAME, LOGIN, PASSWD) values (1, 'Administrator', 'sa', '')
create table USERROLE (
  DBROLE_ID dmID,
  DBUSER_ID dmID,
  constraint PK_USERROLE primary key (DBROLE_ID, DBUSER_ID)
)
go
create table REC_VERSION (
  REC_VERSION_ID integer identity not null,
  TABLE_NAME varchar(30) not null,
  UNIREC_ID integer not null,
  REC_GUID uniqueidentifier null,
  VERSION_GUID uniqueidentifier null,
  OLDVERSION_GUID uniqueidentifier null,
  ISDELETED bit not null,
  PATIENTS_ID integer null,
  constraint PK_REC_VERSION primary key nonclustered (REC_VERSION_ID)
)
go
create clustered index idxTABLE_NAME on REC_VERSION (TABLE_NAME)
go
create table _KRN_SYS_FLAGS (
  FLAG varchar(30) not null primary key,
  VALUE int null
)
go
create procedure up_get_id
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
create trigger tD_METATABLE on METATABLE for delete as
begin
  delete ROLEPERM from ROLEPERM, deleted where ROLEPERM.TABLE_NAME = deleted.TABLE_NAME
  delete TABLELINK from TABLELINK, deleted where TABLELINK.PARENT = deleted.TABLE_NAME
  delete TABLELINK from TABLELINK, deleted where TABLELINK.CHILD = deleted.TABLE_NAME
  delete METAFIELD from METAFIELD, deleted where METAFIELD.TABLE_NAME = deleted.TABLE_NAME
end
go
create trigger tI_METAFIELD on METAFIELD for insert as
begin
  if exists (select * from inserted where not exists
             (select * from METATABLE where METATABLE.TABLE_NAME = inserted.TABLE_NAME))
  begin
    raiserror ('Cannot INSERT METAFIELD because METATABLE does not exist.', 16, 1)
    rollback transaction
  end
end
go
create trigger tI_TABLELINK on TABLELINK for insert as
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
create trigger tI_ROLEPERM on ROLEPERM for insert as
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
create trigger tI_USERROLE on USERROLE for insert as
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
create trigger tD_DBROLE on DBROLE for delete as
begin
  delete USERROLE from USERROLE, deleted where USERROLE.DBROLE_ID = deleted.DBROLE_ID
  delete ROLEPERM from ROLEPERM, deleted where ROLEPERM.DBROLE_ID = deleted.DBROLE_ID
end
go
create trigger tD_DBUSER on DBUSER for delete as
begin
  delete USERROLE from USERROLE, deleted where USERROLE.DBUSER_ID = deleted.DBUSER_ID
end
go
grant execute on up_get_id to PUBLIC
go
grant select on METATABLE to PUBLIC
go
grant select on METAFIELD to PUBLIC
go
grant select on TABLELINK to PUBLIC
go
grant select on VERSION to PUBLIC
go
grant select on META_MACRO to PUBLIC
go
grant select on DBUSER to PUBLIC
go
grant select on DBROLE to PUBLIC
go
grant select on USERROLE to PUBLIC
go
grant select on ROLEPERM to PUBLIC
go
grant select on _KRN_SYS_FLAGS to PUBLIC
go
grant select, insert, update, delete on CACHESYS to PUBLIC
go
grant select, insert, update, delete on ID_VALUES to PUBLIC
go
create table KRN_SYS_TRACE (
  TABLE_NAME varchar(30) not null,
  REC_ID int not null,
  USER_ID int not null default user_id(),
  DATE_CHANGE datetime not null default GetDate(),
  ACTION varchar(1) not null
)
go
create clustered index idxKRN_SYS_TRACE1 on KRN_SYS_TRACE (TABLE_NAME, REC_ID, USER_ID, DATE_CHANGE)
go
create table KRN_SYS_TRACE_LOG (
  TABLE_NAME varchar(30) not null,
  REC_ID int not null,
  USER_ID int not null default user_id(),
  DATE_CHANGE datetime not null default GetDate(),
  ACTION varchar(1) not null,
  LOG text null,
  LOG_DATA text null,
  constraint PK_KRN_SYS_TRACE_LOG primary key (TABLE_NAME, REC_ID, USER_ID, DATE_CHANGE)
)
go
create trigger tUD_KRN_SYS_TRACE on KRN_SYS_TRACE for update, delete as
begin
  raiserror ('Table KRN_SYS_TRACE is read only.', 16, 1)
  rollback transaction
end
go
create trigger tUD_KRN_SYS_TRACE_LOG on KRN_SYS_TRACE_LOG for update, delete as
begin
  raiserror ('Table KRN_SYS_TRACE_LOG is read only.', 16, 1)
  rollback transaction
end
go
grant select, insert on KRN_SYS_TRACE to PUBLIC
go
grant select, insert, update on KRN_SYS_TRACE_LOG to PUBLIC
go
