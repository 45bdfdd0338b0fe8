ALTER PROCEDURE spSendPatientEMKQuery
  @pID int,
  @UsrID int,
  @AllRecords Bit,
  @Notify Bit
AS
  DECLARE @SchemeID int, @MainID int, @SchemeName varchar(100), @Entity varchar(100), @NewID int
  DECLARE @NOM varchar(100), @PRENOM varchar(100), @PATRONYME varchar(100), @NE_LE datetime
  DECLARE Schemes CURSOR LOCAL FOR
    SELECT RM_SCHEMES.RM_SCHEMES_ID, IsNull(RM_SCHEMES.RM_MIRROR_SCHEMES_ID, RM_SCHEMES.RM_SCHEMES_ID),
           RM_SCHEMES.SCHEME_NAME
      FROM RM_SCHEMES
      JOIN RM_DATABASES ON RM_DATABASES.RM_DATABASES_ID = RM_SCHEMES.OUT_DATABASE_ID
     WHERE RM_SCHEMES.ENABLED = 1 AND RM_SCHEMES.USE_BROADCAST_QUERY = 1 AND RM_DATABASES.IS_LOCAL = 1
  OPEN Schemes
  FETCH NEXT FROM Schemes INTO @SchemeID, @MainID, @SchemeName
  WHILE @@FETCH_STATUS = 0
  BEGIN
    SELECT @Entity = NULL
    SELECT @Entity = TABLE_NAME FROM RM_TABLES WHERE RM_SCHEMES_ID = @MainID AND KEY_FIELDS = 'PATIENTS_ID'
    SELECT @NOM = NOM, @PRENOM = PRENOM, @PATRONYME = PATRONYME, @NE_LE = NE_LE
      FROM PATIENTS WHERE PATIENTS_ID = @pID
    EXEC up_Get_ID 'RM_QUERIES', 1, @NewID OUTPUT
    -- Each value a string literal with its quotes doubled; a missing part
    -- asks for a missing value.
    INSERT INTO RM_QUERIES (RM_QUERIES_ID, SCHEME_NAME, ENTITY_NAME, DATE_CREATE, USER_ID, INCOMING,
                            COMPILED_CONDITION, ALL_RECORDS, STATUS, RESULT, PRIORITY, NOTIFY)
    VALUES (@NewID, @SchemeName, @Entity, GetDate(), @UsrID, 0,
            CASE WHEN @NOM IS NULL THEN 'NOM IS NULL'
                 ELSE 'NOM = ' + '''' + REPLACE(@NOM, '''', '''''') + '''' END +
            CASE WHEN @PRENOM IS NULL THEN ' AND PRENOM IS NULL'
                 ELSE ' AND PRENOM = ' + '''' + REPLACE(@PRENOM, '''', '''''') + '''' END +
            CASE WHEN @PATRONYME IS NULL THEN ' AND PATRONYME IS NULL'
                 ELSE ' AND PATRONYME = ' + '''' + REPLACE(@PATRONYME, '''', '''''') + '''' END +
            CASE WHEN @NE_LE IS NULL THEN ' AND NE_LE IS NULL'
                 ELSE ' AND NE_LE = ' + '''' + CONVERT(varchar(8), @NE_LE, 112) + '''' END,
            @AllRecords, 0, 0, 1, @Notify)
    EXEC up_Get_ID 'RM_COMMANDS', 1, @NewID OUTPUT
    INSERT INTO RM_COMMANDS (RM_COMMANDS_ID, SCHEMA_NAME, DATE_CREATION, STATUS, PARAMS, COMMAND_TYPE, USER_ID)
    VALUES (@NewID, @SchemeName, GetDate(), 0, 2, 0, @UsrID)
    FETCH NEXT FROM Schemes INTO @SchemeID, @MainID, @SchemeName
  END
  CLOSE Schemes
  DEALLOCATE Schemes
