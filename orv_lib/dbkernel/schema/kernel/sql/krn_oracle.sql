/* Kernel objects of a new database (Oracle), version 7 of DBKERNEL */
create table CACHESYS (
  ALIAS VARCHAR2(30) not null,
  VERSION INTEGER not null,
  constraint PK_CACHESYS primary key (ALIAS)
)
go
create table VERSION (
  MODULE VARCHAR2(20) not null,
  VERSION INTEGER not null,
  constraint PK_VERSION primary key (MODULE)
)
go
create table METATABLE (
  TABLE_NAME VARCHAR2(30) not null,
  KEY_FIELDS VARCHAR2(50) not null,
  SYSTEM VARCHAR2(1) null,
  CUSTOM CLOB null,
  OWNER_NAME VARCHAR2(30) null,
  INSERT_HEAD CLOB null,
  INSERT_BODY CLOB null,
  UPDATE_HEAD CLOB null,
  UPDATE_BODY CLOB null,
  DELETE_HEAD CLOB null,
  DELETE_BODY CLOB null,
  REPL VARCHAR2(1) null,
  BASE_TABLE VARCHAR2(30) null,
  OBJECT_KIND VARCHAR2(1) null,
  ISLOOKUP INTEGER null,
  TRACE_LOG VARCHAR2(1) null,
  constraint PK_METATABLE primary key (TABLE_NAME)
)
go
create table TABLELINK (
  PARENT VARCHAR2(30) not null,
  CHILD VARCHAR2(30) not null,
  KEY_FIELDS VARCHAR2(50) not null,
  REF_FIELDS VARCHAR2(50) not null,
  DEL_ACT VARCHAR2(1) not null,
  CUSTOM CLOB null,
  constraint PK_TABLELINK primary key (PARENT, CHILD, REF_FIELDS)
)
go
create table ID_VALUES (
  KEY_NAME VARCHAR2(30) not null,
  LAST_VALUE INTEGER null,
  constraint PK_ID_VALUES primary key (KEY_NAME)
)
go
create table METAFIELD (
  TABLE_NAME VARCHAR2(30) not null,
  FIELD_NAME VARCHAR2(30) not null,
  REQUIRED VARCHAR2(1) null,
  VISIBLE VARCHAR2(1) null,
  METATYPE VARCHAR2(20) null,
  CUSTOM CLOB null,
  DATATYPE INTEGER null,
  FSIZE INTEGER null,
  FPREC INTEGER null,
  ORD INTEGER null,
  ORIGIN VARCHAR2(30) null,
  NATIVE_NAME VARCHAR2(30) null,
  constraint PK_METAFIELD primary key (TABLE_NAME, FIELD_NAME)
)
go
create table META_MACRO (
  META_MACRO_ID INTEGER not null,
  CODE VARCHAR2(30) not null,
  LIB VARCHAR2(50) null,
  MACRO CLOB null,
  constraint PK_META_MACRO primary key (META_MACRO_ID)
)
go
create unique index idxMETA_MACRO_CODE on META_MACRO (CODE)
go
create table DBROLE (
  DBROLE_ID INTEGER not null,
  NAME VARCHAR2(30) not null,
  DBNAME VARCHAR2(30) not null,
  constraint PK_DBROLE primary key (DBROLE_ID)
)
go
create unique index XAK1DBROLE on DBROLE (NAME)
go
insert into DBROLE (DBROLE_ID, NAME, DBNAME) values (0, 'STANDART', 'DEFAULT')
go
create table ROLEPERM (
  DBROLE_ID INTEGER not null,
  TABLE_NAME VARCHAR2(30) not null,
  ACTION VARCHAR2(1) not null,
  KIND INTEGER not null,
  constraint PK_ROLEPERM primary key (DBROLE_ID, TABLE_NAME, ACTION)
)
go
create table DBUSER (
  DBUSER_ID INTEGER not null,
  NAME VARCHAR2(50) not null,
  LOGIN VARCHAR2(30) not null,
  PASSWD VARCHAR2(60) not null,
  constraint PK_DBUSER primary key (DBUSER_ID)
)
go
create unique index XAK1DBUSER on DBUSER (NAME)
go
insert into DBUSER (DBUSER_ID, NAME, LOGIN, PASSWD) values (1, 'ADMINISTRATOR', USER, ' ')
go
create table USERROLE (
  DBROLE_ID INTEGER not null,
  DBUSER_ID INTEGER not null,
  constraint PK_USERROLE primary key (DBROLE_ID, DBUSER_ID)
)
go
create table REC_VERSION (
  REC_VERSION_ID INTEGER not null,
  TABLE_NAME VARCHAR2(30) not null,
  UNIREC_ID INTEGER not null,
  REC_GUID VARCHAR2(38) null,
  VERSION_GUID VARCHAR2(38) null,
  OLDVERSION_GUID VARCHAR2(38) null,
  ISDELETED VARCHAR2(1) not null,
  PATIENTS_ID INTEGER null,
  constraint PK_REC_VERSION primary key (REC_VERSION_ID)
)
go
create index idxTABLE_NAME on REC_VERSION (TABLE_NAME)
go
create table "_KRN_SYS_FLAGS" (
  FLAG VARCHAR2(30) not null primary key,
  VALUE INTEGER null
)
go
create or replace procedure up_get_id (KeyName in VARCHAR2, Shift in INTEGER, ID out INTEGER) is
  LastValue INTEGER;
begin
  update ID_VALUES set LAST_VALUE = NVL(LAST_VALUE, 0) + Shift where KEY_NAME = KeyName;
  if SQL%ROWCOUNT = 0 then
    insert into ID_VALUES (KEY_NAME, LAST_VALUE) values (KeyName, Shift);
  end if;
  select LAST_VALUE into LastValue from ID_VALUES where KEY_NAME = KeyName;
  ID := LastValue - Shift + 1;
exception
  when others then
    raise_application_error(-20001, 'E001-Error in sp_get_id.');
end;
go
create or replace trigger tD_METATABLE after delete on METATABLE for each row
begin
  delete from ROLEPERM where TABLE_NAME = :old.TABLE_NAME;
  delete from TABLELINK where PARENT = :old.TABLE_NAME;
  delete from TABLELINK where CHILD = :old.TABLE_NAME;
  delete from METAFIELD where TABLE_NAME = :old.TABLE_NAME;
end;
go
create or replace trigger tI_METAFIELD after insert on METAFIELD for each row
declare
  numrows INTEGER;
begin
  select count(*) into numrows from METATABLE where TABLE_NAME = :new.TABLE_NAME;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT METAFIELD because METATABLE does not exist.');
  end if;
end;
go
create or replace trigger tI_TABLELINK after insert on TABLELINK for each row
declare
  numrows INTEGER;
begin
  select count(*) into numrows from METATABLE where TABLE_NAME = :new.PARENT;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT TABLELINK because METATABLE does not exist.');
  end if;
  select count(*) into numrows from METATABLE where TABLE_NAME = :new.CHILD;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT TABLELINK because METATABLE does not exist.');
  end if;
end;
go
create or replace trigger tI_ROLEPERM after insert on ROLEPERM for each row
declare
  numrows INTEGER;
begin
  select count(*) into numrows from DBROLE where DBROLE_ID = :new.DBROLE_ID;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT ROLEPERM because DBROLE does not exist.');
  end if;
  select count(*) into numrows from METATABLE where TABLE_NAME = :new.TABLE_NAME;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT ROLEPERM because METATABLE does not exist.');
  end if;
end;
go
create or replace trigger tI_USERROLE after insert on USERROLE for each row
declare
  numrows INTEGER;
begin
  select count(*) into numrows from DBUSER where DBUSER_ID = :new.DBUSER_ID;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT USERROLE because DBUSER does not exist.');
  end if;
  select count(*) into numrows from DBROLE where DBROLE_ID = :new.DBROLE_ID;
  if numrows = 0 then
    raise_application_error(-20002, 'Cannot INSERT USERROLE because DBROLE does not exist.');
  end if;
end;
go
create or replace trigger tD_DBROLE after delete on DBROLE for each row
begin
  delete from USERROLE where DBROLE_ID = :old.DBROLE_ID;
  delete from ROLEPERM where DBROLE_ID = :old.DBROLE_ID;
end;
go
create or replace trigger tD_DBUSER after delete on DBUSER for each row
begin
  delete from USERROLE where DBUSER_ID = :old.DBUSER_ID;
end;
go
create public synonym CACHESYS for CACHESYS
go
create public synonym VERSION for VERSION
go
create public synonym METATABLE for METATABLE
go
create public synonym METAFIELD for METAFIELD
go
create public synonym TABLELINK for TABLELINK
go
create public synonym ID_VALUES for ID_VALUES
go
create public synonym META_MACRO for META_MACRO
go
create public synonym DBROLE for DBROLE
go
create public synonym ROLEPERM for ROLEPERM
go
create public synonym DBUSER for DBUSER
go
create public synonym USERROLE for USERROLE
go
create public synonym "_KRN_SYS_FLAGS" for "_KRN_SYS_FLAGS"
go
create public synonym up_get_id for up_get_id
go
create role "DEFAULT"
go
grant CONNECT to "DEFAULT"
go
grant execute on up_get_id to "DEFAULT"
go
grant select on METATABLE to "DEFAULT"
go
grant select on METAFIELD to "DEFAULT"
go
grant select on TABLELINK to "DEFAULT"
go
grant select on VERSION to "DEFAULT"
go
grant select on META_MACRO to "DEFAULT"
go
grant select on DBUSER to "DEFAULT"
go
grant select on DBROLE to "DEFAULT"
go
grant select on USERROLE to "DEFAULT"
go
grant select on ROLEPERM to "DEFAULT"
go
grant select on "_KRN_SYS_FLAGS" to "DEFAULT"
go
grant select, insert, update, delete on CACHESYS to "DEFAULT"
go
grant select, insert, update, delete on ID_VALUES to "DEFAULT"
go
create table KRN_SYS_TRACE (
  TABLE_NAME VARCHAR2(30) not null,
  REC_ID INTEGER not null,
  USER_ID INTEGER default UID not null,
  DATE_CHANGE date default SYSDATE not null,
  ACTION VARCHAR2(1) not null
)
go
create index idxKRN_SYS_TRACE_001 on KRN_SYS_TRACE (TABLE_NAME, REC_ID, USER_ID, DATE_CHANGE)
go
create table KRN_SYS_TRACE_LOG (
  TABLE_NAME VARCHAR2(30) not null,
  REC_ID INTEGER not null,
  USER_ID INTEGER default UID not null,
  DATE_CHANGE date default SYSDATE not null,
  ACTION VARCHAR2(1) not null,
  LOG CLOB null,
  LOG_DATA CLOB null,
  constraint PK_KRN_SYS_TRACE_LOG primary key (TABLE_NAME, REC_ID, USER_ID, DATE_CHANGE)
)
go
create or replace trigger tUD_KRN_SYS_TRACE before update or delete on KRN_SYS_TRACE for each row
begin
  raise_application_error(-20002, 'Table KRN_SYS_TRACE is read only.');
end;
go
create or replace trigger tUD_KRN_SYS_TRACE_LOG before update or delete on KRN_SYS_TRACE_LOG for each row
begin
  raise_application_error(-20002, 'Table KRN_SYS_TRACE_LOG is read only.');
end;
go
grant select, insert on KRN_SYS_TRACE to "DEFAULT"
go
grant select, insert, update on KRN_SYS_TRACE_LOG to "DEFAULT"
go
create public synonym KRN_SYS_TRACE for KRN_SYS_TRACE
go
create public synonym KRN_SYS_TRACE_LOG for KRN_SYS_TRACE_LOG
go
