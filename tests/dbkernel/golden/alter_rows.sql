update METAFIELD set VISIBLE=?,CUSTOM = ?,METATYPE=?,
  REQUIRED=?,DATATYPE=?,FSIZE = ?,FPREC=?
where TABLE_NAME = ? and FIELD_NAME = ?
GO
update TABLELINK set DEL_ACT='N',CUSTOM='Label=It''s the category', KIND = 'P'
where CHILD='JOBS' and PARENT='JOB_CATEGORIES' and REF_FIELDS='JOB_CATEGORIES_ID'
GO
update METATABLE set KEY_FIELDS=?, MIRROR_KEY_FIELDS = ?
where TABLE_NAME=?
GO
delete from TABLELINK where PARENT = ? and CHILD = ? and REF_FIELDS = ?
GO
insert into TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM, KIND)
values(?,?,?,?,?,?, ?)
GO
delete from  METAFIELD
where TABLE_NAME = ? and FIELD_NAME = ?
GO
delete from TABLELINK where PARENT = ? and CHILD = ? and REF_FIELDS = ?
GO
update METATABLE set TABLE_NAME = 'TASKS' where TABLE_NAME = 'JOBS'
GO
update METAFIELD set TABLE_NAME = 'TASKS' where TABLE_NAME = 'JOBS'
GO
update REC_VERSION set TABLE_NAME = 'TASKS' where TABLE_NAME = 'JOBS'
GO
update TABLELINK set PARENT = 'TASKS' where PARENT = 'JOBS'
GO
update TABLELINK set CHILD = 'TASKS' where CHILD = 'JOBS'
GO
update ROLEPERM set TABLE_NAME = 'TASKS' where TABLE_NAME = 'JOBS'
GO
delete from METATABLE where TABLE_NAME = 'TASKS'
GO
delete from METAFIELD where TABLE_NAME = 'TASKS'
GO
delete from TABLELINK where PARENT = 'TASKS' or CHILD = 'TASKS'
GO
delete from ROLEPERM where TABLE_NAME = 'TASKS'
GO
