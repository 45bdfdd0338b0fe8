ALTER PROCEDURE spPatientOutgoingQueryGen
  @pID int,
  @UsrID int,
  @SCHEME_NAME varchar(100),
  @ENTITY_NAME varchar(100),
  @DBNAME varchar(100),
  @NEW_ID int OUTPUT
AS
/* Эта процедура больше не используется (not used after 6.20) */
  EXEC up_Get_ID 'RM_QUERIES', 1, @NEW_ID OUTPUT
  INSERT INTO RM_QUERIES (RM_QUERIES_ID, SCHEME_NAME, ENTITY_NAME, DATE_CREATE, USER_ID, INCOMING,
                          COMPILED_CONDITION, ALL_RECORDS, STATUS, RESULT, PRIORITY)
  VALUES (@NEW_ID, @SCHEME_NAME, @ENTITY_NAME, GetDate(), @UsrID, 0,
          ' patients_ID=( select top 1 RM_KEYS1.REC_ID from ' +
          ' RM_KEYS_' + @DBNAME + ' RM_KEYS1 ' +
          ' where RM_KEYS1.TABLE_NAME=' + '''' + REPLACE(@ENTITY_NAME, '''', '''''') + '''' + ' and ' +
          '  RM_KEYS1.EXT_REC_ID=' + CAST(@pID AS varchar(10)) + ' )', 0, 0, 0, 1)
